/*
 * Converts the stored font record into a PrintFont, turning its numeric flags into booleans.
 */
#include "editors/PrintFont.h"

#include "foundation/OptionsData.h"

namespace vellamora {

PrintFont PrintFontOf(const LogFontRecord& option) {
  PrintFont font;
  font.height = option.height;
  font.width = option.width;
  font.weight = option.weight;
  font.italic = option.italic != 0;
  font.underline = option.underline != 0;
  font.strikeOut = option.strikeOut != 0;
  for (char16_t unit : option.faceName) {
    // A name that fills the whole array has no zero; the loop then ends with the array.
    if (unit == 0) break;
    font.faceName.push_back(static_cast<wchar_t>(unit));
  }
  return font;
}

}  // namespace vellamora
