/*
 * Reads a language file into a DOM tree and answers lookups in it by element name and id. Loading
 * copies the root's attributes and the button texts into public fields, whereas window, menu and
 * toolbar texts stay in the tree and are looked up on request. Ids are compared as UTF-8, the
 * tree's own encoding, and results go out as wide text. Nodes handed out belong to the tree, so a
 * later load invalidates them.
 */
#include "foundation/CLanguageItem.h"

#include <filesystem>
#include <string_view>

#include "foundation/FailureReports.h"
#include "platform/Utf8.h"
#include "foundation/LanguageText.h"

using vellamora::Utf8ToWide;
using vellamora::WideToUtf8;

namespace {

std::wstring AttributeText(pugi::xml_node node, const char* name) { return Utf8ToWide(node.attribute(name).value()); }

// Every text and CDATA node directly inside the element, in order.
std::wstring ElementText(pugi::xml_node element) {
  // Text inside nested elements is not collected, only that of direct children.
  std::string text;
  for (pugi::xml_node child : element.children())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
  return Utf8ToWide(text);
}

// Line and column (from 1) of a byte offset in the file.
std::pair<long, long> LineAndColumn(const std::string& bytes, std::ptrdiff_t offset) {
  long line = 1, column = 1;
  for (std::ptrdiff_t i = 0; i < offset && i < static_cast<std::ptrdiff_t>(bytes.size()); ++i) {
    if (bytes[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return {line, column};
}

}  // namespace

CLanguageItem::CLanguageItem() { document_.CreateDomDocument(); }

// Without a document or root this is an empty node, on which pugi lookups just find nothing;
// callers can search it without a check.
pugi::xml_node CLanguageItem::Root() const {
  // The root is the element after the XML declaration; a file without a
  // declaration is taken by its first element all the same.
  return document_ ? document_->document_element() : pugi::xml_node();
}

int CLanguageItem::LoadLanguageFile(const std::wstring& filePath) {
  const std::filesystem::path file(WideToUtf8(filePath));
  std::error_code error;
  // The error_code form does not throw, and a directory is turned down like a missing file.
  if (!std::filesystem::is_regular_file(file, error)) {
    vellamora::ReportFailure(vellamora::LanguageFileFailure{vellamora::LanguageFileFailure::Kind::kNotFound,
                                                            L"File not found: " + filePath});
    return 0;
  }
  if (!document_) document_.CreateDomDocument();
  std::string bytes;
  {
    // A file that exists but cannot be opened ends up here and is reported in the same words as a
    // missing one.
    std::FILE* handle = std::fopen(file.c_str(), "rb");
    if (!handle) {
      vellamora::ReportFailure(vellamora::LanguageFileFailure{vellamora::LanguageFileFailure::Kind::kNotFound,
                                                              L"File not found: " + filePath});
      return 0;
    }
    char block[8192];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, handle)) > 0;) bytes.append(block, n);
    std::fclose(handle);
  }
  // The declaration flag is not part of pugi's default set; it keeps the declaration as a node of
  // the tree. Loading discards the previous tree even when the parse then fails.
  pugi::xml_parse_result result =
      document_->load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_declaration);
  if (!result) {
    auto [line, column] = LineAndColumn(bytes, result.offset);
    std::wstring text = L"Vellamora: XML parser error\r\nError code: " + std::to_wstring(result.status) +
                        L"\r\nError message: " + Utf8ToWide(result.description()) + L"\r\nLine and position: " +
                        std::to_wstring(line) + L" , " + std::to_wstring(column);
    vellamora::ReportFailure(vellamora::LanguageFileFailure{vellamora::LanguageFileFailure::Kind::kNotXml, text});
    return 0;
  }
  // The description fields change only once the parse has succeeded, so a failed load leaves them
  // as they were.
  path = filePath;
  pugi::xml_node root = Root();
  id = AttributeText(root, "id");
  // A missing or non-numeric version reads as 0.
  version = root.attribute("version").as_int();
  engcaption = AttributeText(root, "engcaption");
  outcaption = AttributeText(root, "outcaption");
  helpfile = AttributeText(root, "helpfile");
  // A root without content fails without a report, after the fields above have been filled. A file
  // that merely lacks a "buttons" element still counts as loaded.
  if (!root || !root.first_child()) return 0;
  pugi::xml_node buttonsElement = root.child("buttons");
  if (!buttonsElement) return 1;
  ParseButtonTexts(ElementText(buttonsElement));
  // The texts are added behind those already in buttons, while parsedTexts holds just the latest
  // parse.
  buttons.insert(buttons.end(), parsedTexts.begin(), parsedTexts.end());
  return 1;
}

// The caption pointer may be null, and its target is left alone when no window matches. A window
// without text gives an empty string, which is distinct from no result. Captions are cut to
// kMaxCaption characters.
std::optional<std::wstring> CLanguageItem::GetWindowXML(const std::wstring& windowId, std::wstring* caption) const {
  const std::string wanted = WideToUtf8(windowId);
  for (pugi::xml_node window : Root().children("window")) {
    if (wanted != window.attribute("id").value()) continue;
    if (caption) *caption = AttributeText(window, "caption").substr(0, vellamora::kMaxCaption);
    return ElementText(window);
  }
  return std::nullopt;
}

pugi::xml_node CLanguageItem::FindChildWithId(const char* elementName, const std::wstring& wantedId) const {
  const std::string wanted = WideToUtf8(wantedId);
  for (pugi::xml_node element : Root().children(elementName))
    if (wanted == element.attribute("id").value()) return element;
  return {};
}

pugi::xml_node CLanguageItem::GetMenuXML(const std::wstring& menuId) const { return FindChildWithId("menu", menuId); }

pugi::xml_node CLanguageItem::GetToolBarXML(const std::wstring& toolbarId) const {
  return FindChildWithId("toolbar", toolbarId);
}

// The result is shared state: the next call, or loading a file with buttons, overwrites it, so
// read it before either happens.
int CLanguageItem::ParseButtonTexts(const std::wstring& text) {
  parsedTexts = vellamora::ParseLanguageLines(text);
  return 1;
}

// Fills only the caller's array and leaves parsedTexts untouched.
int CLanguageItem::ParseWindowTexts(const std::wstring& text, std::vector<std::wstring>& texts) const {
  texts = vellamora::ParseLanguageLines(text);
  return 1;
}
