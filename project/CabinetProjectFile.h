#pragma once
// The cabinet project file (".vdx"): the project's work folder packed into one
// cabinet. The project object reaches these through its file formats.
#include <string>

class CProject;

namespace vellamora {

// 1 when the cabinet was written (or nothing needed writing); 0 with the
// reason in the project's ErrorText.
int WriteCabinetProjectFile(CProject& project, const std::wstring& path);
// 1 when the project was read into the (new) project object; 0 after the
// reason was shown and put into ErrorText.
int ReadCabinetProjectFile(CProject& project, const std::wstring& path);

}  // namespace vellamora
