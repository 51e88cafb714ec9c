#pragma once
// Reading and writing the values of the project's XML documents (document.xml,
// db.xml and the rules element): numbers as decimal text, fractions with a
// point, texts as UTF-8 attribute values, element names without a namespace
// prefix.
#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "project/ProjectError.h"

namespace vellamora::project_xml {

// A number read the way the C library reads an int: leading white space
// skipped, an optional sign, the digits up to the first other character; no
// digits give 0. Values beyond 32 bits are clamped.
std::int32_t ParseNumber(std::wstring_view text);
// A decimal fraction with a point, read the same way; no digits give 0.
double ParseFraction(std::wstring_view text);
// The shortest decimal text that reads back as the same single-precision value.
std::wstring FractionText(float value);

// The element's name without its namespace prefix.
std::string_view BaseName(pugi::xml_node node);

// The attribute's text; empty when absent.
std::wstring Text(pugi::xml_node element, std::wstring_view name);
// The attribute as a number; 0 when absent.
std::int32_t Number(pugi::xml_node element, std::wstring_view name);

// Appends an attribute, after those the element already has.
void AddText(pugi::xml_node element, const char* name, std::wstring_view value);
void AddNumber(pugi::xml_node element, const char* name, std::int32_t value);
// The number's 32 bits taken as unsigned (ports).
void AddUnsigned(pugi::xml_node element, const char* name, std::int32_t value);

// A new element appended to the parent.
pugi::xml_node AddElement(pugi::xml_node parent, const char* name);

// The document as UTF-8 text, elements without white space between them.
std::string SaveToText(const pugi::xml_document& document);
// Appends the declaration naming version 1.0 and UTF-8.
void AddDeclaration(pugi::xml_document& document);

// Whether the text of a document.xml may be opened: well-formed, not of
// another program, side files named by plain file names.
// The failure, with the reason and its kind, when it may not; nothing of the
// document is applied.
std::optional<ProjectError> CheckProjectDocument(std::string_view xml);

}  // namespace vellamora::project_xml
