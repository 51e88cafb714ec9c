#pragma once
// The names a project keeps for its own files in its docs folder (and the
// folder of received mail there): nothing else may be written under them.
#include <span>
#include <string_view>

namespace vellamora {

// The project's own files in the docs folder.
std::span<const std::string_view> DocsSideFileNames();
// The folder of received mail in the docs folder.
inline constexpr std::string_view kReceivedMailFolder = "Mail.In";

// True when a path relative to the docs folder ("/" between names, already
// normalised) is one of the side files or lies in the received-mail folder;
// ASCII case is ignored, as a project may come from a system that ignores it.
bool IsProjectsOwnDocsName(std::string_view relative);

}  // namespace vellamora
