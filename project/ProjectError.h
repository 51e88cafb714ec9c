#pragma once
// The one failure type of the project layer: why a project, or a part of it,
// cannot be opened or written, in words for the user, with the kind of the
// failure where the opening needs to tell it.
#include <string>

#include "project/ProjectOpenFailure.h"

namespace vellamora {

struct ProjectError {
  std::wstring message;
  // kNone where the words alone say it.
  ProjectOpenFailure kind = ProjectOpenFailure::kNone;
};

}  // namespace vellamora
