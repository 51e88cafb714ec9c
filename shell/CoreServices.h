#pragma once
// The seams one part of the core fills for another below it, installed in
// the layers' order: today the project files' HTML page functions, which the
// mail message provides (project/ProjectHtmlPages.h). Every program that
// uses the core calls this first: the application's start-up, and the
// tests' home.
namespace vellamora {

void InstallCoreServices();

}  // namespace vellamora
