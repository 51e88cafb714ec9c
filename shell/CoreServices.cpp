/*
 * Connects the project files to the mail message's HTML page functions.
 */
#include "shell/CoreServices.h"

#include "message/HtmlPageIntake.h"
#include "project/ProjectHtmlPages.h"

namespace vellamora {

void InstallCoreServices() { InstallProjectHtmlPages(&MessageHtmlPages()); }

}  // namespace vellamora
