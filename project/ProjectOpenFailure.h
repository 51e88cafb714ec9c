#pragma once
// Why a project file could not be opened, as the Open command tells the user
// in the interface's language; the details in English stay in ErrorText.
namespace vellamora {

enum class ProjectOpenFailure {
  kNone,
  kMissing,      // no file at that path
  kNotAProject,  // a file of another kind or of another program
  kDamaged,      // a project file that cannot be read as one
  kPartMissing,  // a file of the project that its document names is not in it
  kNoMemory,     // a project (its table, mostly) larger than the memory there is
};

}  // namespace vellamora
