#pragma once
// The texts a cabinet project keeps in side files of its own (the plain
// message, the main script). Earlier versions wrote them in the ANSI code
// page, and so does a save whose text that page holds whole; a text with a
// character the page lacks is written as UTF-8 after the byte-order mark,
// which tells the reader so. No ANSI file of an earlier version begins with
// those three bytes ("п»ї" in windows-1251), so such files read as before.
#include <string>
#include <string_view>

namespace vellamora {

std::string SideTextBytes(const std::wstring& text);
std::wstring SideTextFromBytes(std::string_view bytes);

}  // namespace vellamora
