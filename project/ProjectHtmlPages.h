#pragma once
// What the project files need of the HTML packer, which lives above the
// project with the mail message: a save takes an outside HTML page into the
// docs folder with its pictures and style sheets, and an open reads
// message.htm as the packer loads a page.
//
// SEAM: the core's start-up (shell/CoreServices.h) installs the mail
// message's functions (message/HtmlPageIntake.h); tests may install their
// own. Without them a save that has an outside page to take in fails with a
// reason, and an open reads message.htm as plain text.
#include <string>

namespace vellamora {

// A page's text as an open reads it, and where it could not be read: its
// places one a line, "line: the text around", empty when it was read whole.
struct LoadedHtmlPage {
  std::wstring text;
  std::wstring unreadablePlaces;
};

struct ProjectHtmlPages {
  // Loads the page (its local references kept relative to its folder),
  // copies the files it names into the folder at those relative paths, and
  // gives the loaded text. False with the reason when the page cannot be
  // read or a file it names cannot be copied.
  bool (*takeIn)(const std::wstring& page, const std::wstring& folder, std::wstring& loadedText,
                 std::wstring& error) = nullptr;
  // The text of a page, read as a page is loaded: by the charset its meta
  // tag names, references relative to its folder. Empty when it cannot be read.
  LoadedHtmlPage (*load)(const std::wstring& page) = nullptr;
  // The text as the bytes of its page file, in the charset that load reads it
  // by; readFrom names the page file the text was read from (empty when
  // none), whose byte-order mark the bytes keep.
  std::string (*pageBytes)(const std::wstring& text, const std::wstring& readFrom) = nullptr;
};

// Installs the functions (the object must outlive its use); null removes them.
void InstallProjectHtmlPages(const ProjectHtmlPages* pages);
// The installed functions, every one null when none are installed.
const ProjectHtmlPages& GetProjectHtmlPages();

}  // namespace vellamora
