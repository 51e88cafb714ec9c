#pragma once
// The owning holder of one XML document, and the two node helpers the
// document readers and writers share. Everything else (loading, saving,
// creating elements and attributes, walking children) is done directly on the
// held pugixml document. Texts inside the document are UTF-8; wide texts
// cross with WideToUtf8 / Utf8ToWide (platform/Utf8.h).
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

// Result codes of the creating operations, with the classic numbers.
enum XmlResult : long {
  kXmlOk = 0,
  kXmlOutOfMemory = static_cast<long>(0x8007000EL),
};

class XmlDocumentPtr {
 public:
  XmlDocumentPtr();
  ~XmlDocumentPtr();
  XmlDocumentPtr(const XmlDocumentPtr&) = delete;
  XmlDocumentPtr& operator=(const XmlDocumentPtr&) = delete;
  XmlDocumentPtr(XmlDocumentPtr&&) noexcept;
  XmlDocumentPtr& operator=(XmlDocumentPtr&&) noexcept;

  // Makes a new, empty document in the holder; a document already held is released first.
  XmlResult CreateInstance();
  // The same as CreateInstance: the one document kind the program uses.
  XmlResult CreateDomDocument();
  // Releases the held document, if any; the holder is empty afterwards.
  void Reset();
  // Reset, then a fresh empty document.
  XmlResult Recreate();

  pugi::xml_document* Get() const { return document_.get(); }
  pugi::xml_document* operator->() const { return document_.get(); }
  pugi::xml_document& operator*() const { return *document_; }
  explicit operator bool() const { return document_ != nullptr; }

 private:
  std::unique_ptr<pugi::xml_document> document_;
};

// The text of the first attribute of the element whose name without its
// namespace prefix equals the name exactly (letter case counts); nothing when
// no attribute matches. An empty element handle throws std::bad_alloc, as a
// bad pointer does throughout the helper library.
std::optional<std::wstring> GetAttributeTextByName(pugi::xml_node element, std::wstring_view name);

// Appends the child as the parent's last child. A node of the same document is
// moved there; a node of another document is copied. A failed append is not reported.
void XmlAppendChild(pugi::xml_node child, pugi::xml_node parent);

// Empties a node handle; a null address is left alone.
void ReleaseXmlNode(pugi::xml_node* node);
