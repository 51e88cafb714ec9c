#pragma once
// The readers and writers of the project file formats, by extension ("qlp"
// the legacy format, "vdx" the cabinet format).
//
// Both formats are built in; tests may install formats of their own.
#include <functional>
#include <string>

class CProject;

namespace vellamora {

struct ProjectFileFormat {
  // Each takes the project and the path; 1 on success, 0 otherwise (a text in ErrorText).
  std::function<int(CProject&, const std::wstring&)> read;
  std::function<int(CProject&, const std::wstring&)> write;
};

// Replaces the format of an extension ("qlp" or "vdx"); an empty format
// restores the built-in one.
void SetProjectFileFormat(const std::wstring& extension, ProjectFileFormat format);
ProjectFileFormat GetProjectFileFormat(const std::wstring& extension);

}  // namespace vellamora
