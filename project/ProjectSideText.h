#pragma once
// The texts a cabinet project keeps in side files of its own (the plain
// message, the main script). Earlier versions wrote them in the ANSI code
// page, and so does a save whose text that page holds whole; a text with a
// character the page lacks, or whose ANSI bytes would begin as the UTF-8
// byte-order mark does, is written as UTF-8 after the mark, which tells the
// reader so (CodePageOrMarkedUtf8). A file of an earlier version reads as
// before, but for one whose text began with those bytes ("п»ї" in
// windows-1251): the reader takes it for UTF-8, as it always has.
#include <string>
#include <string_view>

namespace vellamora {

std::string SideTextBytes(const std::wstring& text);
std::wstring SideTextFromBytes(std::string_view bytes);

}  // namespace vellamora
