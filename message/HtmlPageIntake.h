#pragma once
// An HTML page taken into a project's docs folder: the page loaded as the
// packer loads it and the pictures, style sheets and other local files it
// names copied beside it, so the project keeps them whatever becomes of the
// page's own folder. The project files reach these through their seam
// (project/ProjectHtmlPages.h); the send job calls them directly.
#include <string>

#include "project/ProjectHtmlPages.h"

namespace vellamora {

// Loads the page with CMailMessage::LoadHtmlFile and copies the files it
// names into the folder at their paths relative to the page; loadedText gets
// the loaded (load-mode packed) text. False with the reason when the page
// cannot be read, names a file under a name the project keeps for its own
// (project/DocsFolderNames.h; then nothing is copied), or a file it names
// did not arrive in the folder.
bool TakeInHtmlPage(const std::wstring& page, const std::wstring& folder, std::wstring& loadedText,
                    std::wstring& error);
// The loaded text of a page in its folder (CMailMessage::LoadHtmlFile); empty,
// without a message, when there is no such file or it is empty.
std::wstring LoadHtmlPage(const std::wstring& page);
// The same with where the page could not be read (CMailMessage::UnreadablePlaces).
LoadedHtmlPage LoadHtmlPageAsRead(const std::wstring& page);
// The text as the bytes of a page file, which LoadHtmlFile reads back as the
// same text: in the encoding its meta tag declares (HtmlPageCodePage), else
// (and when this system cannot write that one) in the ANSI code page; a text
// those bytes would not give back (a character that encoding lacks) in UTF-8
// after the byte-order mark, which LoadHtmlFile reads before the meta tag. A
// page that was read by its mark (marked) keeps it, in UTF-8 after the mark,
// so that it and the style sheets it links read as they did, whatever its
// meta tag still says.
std::string HtmlPageBytes(const std::wstring& text, bool marked = false);
// HtmlPageBytes of a text read from the page file readFrom (none when empty),
// marked when that file begins with a byte-order mark.
std::string HtmlPageBytesAsReadFrom(const std::wstring& text, const std::wstring& readFrom);

// The three above as the project files' seam takes them; the core's start-up
// (shell/CoreServices.h) installs them.
const ProjectHtmlPages& MessageHtmlPages();

}  // namespace vellamora
