#pragma once
// The box of an Open that failed: one box, in the interface's language, that
// names the file and says why.
#include <string>

#include "project/ProjectOpenFailure.h"

class LangWindow;

namespace vellamora {

// The window section of the reasons, in the order of ProjectOpenFailure from kMissing.
inline constexpr wchar_t kProjectOpenTextsSection[] = L"projectopen";
// After them, the box of an open that went ahead without the message the
// project names (%1, the part): its text and caption.
inline constexpr int kMessageMissingText = 5;
inline constexpr int kMessageMissingCaptionText = 6;
// The same box's text for the recipient table (%1), after the message's when both lack.
inline constexpr int kTableMissingText = 7;
// The box of an open whose HTML message holds bytes that are not UTF-8 in a
// UTF-8 page, at the places listed one a line (%1).
inline constexpr int kMessageUnreadableText = 8;

// The first line of the box, the file, and the reason from the section's
// texts; a missing part is named in its reason.
std::wstring ProjectOpenFailureText(const std::wstring& firstLine, const std::wstring& path, ProjectOpenFailure why,
                                    const LangWindow& reasons, const std::wstring& missingPart = std::wstring());

}  // namespace vellamora
