#pragma once
// Cuts the text of one formula into tokens: words, string literals with
// their quotes, operators of one or two characters, brackets and commas.
#include "formula/FoundationBridge.h"

// Appends the tokens of text to tokens and returns 1. Throws std::bad_alloc
// for a text or list that is not a valid pointer.
int TokenizeFormula(const char* text, vellamora::formula_bridge::TextVector* tokens);
