#pragma once
// The readers and writers of the project file formats, by extension ("qlp"
// the legacy format, "vdx" the cabinet format).
//
// SEAM: the two formats are not written yet. Until they are, both entries are
// readers and writers that fail with a text in the project's ErrorText; the
// formats install themselves here (and tests install their own).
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
// restores the failing one.
void SetProjectFileFormat(const std::wstring& extension, ProjectFileFormat format);
ProjectFileFormat GetProjectFileFormat(const std::wstring& extension);

}  // namespace vellamora
