#pragma once
// The cabinet project file (".vdx"): the project's work folder packed into one
// cabinet. The project object reaches these through its file formats.
#include <string>

class CProject;

namespace vellamora {

namespace cabinet {
struct EntryInfo;
}

// The notices the cabinet reader hands the extractor.
struct CabinetExtractCallbacks {
  // Before each file is extracted: 1, extract it.
  static int OnBeforeExtractFile(const cabinet::EntryInfo& entry);
  // On the notice about the cabinet itself: a pause of 2 ms.
  static void OnCabinetInfo();
};

// 1 when the cabinet was written (or nothing needed writing); 0 with the
// reason in the project's ErrorText.
int WriteCabinetProjectFile(CProject& project, const std::wstring& path);
// 1 when the project was read into the (new) project object; 0 after the
// reason was shown and put into ErrorText.
int ReadCabinetProjectFile(CProject& project, const std::wstring& path);

}  // namespace vellamora
