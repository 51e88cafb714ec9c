/*
 * Resets a record of four texts to its empty state.
 */
#include "project/PatternField.h"

bool PatternField::Clear() {
  Text1.clear();
  Text2.clear();
  Text3.clear();
  Text4.clear();
  return true;
}
