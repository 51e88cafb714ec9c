#pragma once
// Cuts the text of one formula into tokens: words, string literals with
// their quotes, operators of one or two characters, brackets and commas.
#include "foundation/Tokens.h"
#include "formula/FoundationBridge.h"

// Appends the tokens of text to tokens and returns 1. Throws std::bad_alloc
// for a text or list that is not a valid pointer.
int TokenizeFormula(const char* text, vellamora::formula_bridge::TextVector* tokens);
// The same into the helper library's vector: each token a DuplicateText copy
// that the caller frees with delete[].
int TokenizeFormula(const char* text, TextVector* tokens);
// The same for a text the caller holds (no pointer tests).
int TokenizeFormulaText(const std::string& text, vellamora::formula_bridge::TextVector& tokens);
