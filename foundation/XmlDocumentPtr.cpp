/*
 * Manages the lifetime of one pugixml document and helps with prefixed attribute names and with
 * placing nodes. Creating empties the holder first, so node handles into the old document must not
 * be used afterwards.
 */
#include "foundation/XmlDocumentPtr.h"

#include <cstring>
#include <new>

#include "platform/Utf8.h"

XmlDocumentPtr::XmlDocumentPtr() = default;
XmlDocumentPtr::~XmlDocumentPtr() = default;
XmlDocumentPtr::XmlDocumentPtr(XmlDocumentPtr&&) noexcept = default;
XmlDocumentPtr& XmlDocumentPtr::operator=(XmlDocumentPtr&&) noexcept = default;

XmlResult XmlDocumentPtr::CreateInstance() {
  Reset();
  // The nothrow form gives null when memory runs out, which becomes a result code here.
  document_.reset(new (std::nothrow) pugi::xml_document);
  return document_ ? kXmlOk : kXmlOutOfMemory;
}

XmlResult XmlDocumentPtr::CreateDomDocument() { return CreateInstance(); }

void XmlDocumentPtr::Reset() {
  // Empty the holder before the document goes, so nothing reaches a half-destroyed document.
  std::unique_ptr<pugi::xml_document> released = std::move(document_);
}

XmlResult XmlDocumentPtr::Recreate() {
  Reset();
  return CreateDomDocument();
}

std::optional<std::wstring> GetAttributeTextByName(pugi::xml_node element, std::wstring_view name) {
  if (!element) throw std::bad_alloc();
  for (pugi::xml_attribute attribute : element.attributes()) {
    const char* full = attribute.name();
    // The first colon ends the prefix: "w:val" is compared as "val".
    const char* colon = std::strchr(full, ':');
    if (vellamora::Utf8ToWide(colon ? colon + 1 : full) == name) return vellamora::Utf8ToWide(attribute.value());
  }
  return std::nullopt;
}

void XmlAppendChild(pugi::xml_node child, pugi::xml_node parent) {
  if (!child || !parent) return;
  // append_move works only within one document; a copied node's original stays where it was.
  if (child.root() == parent.root())
    parent.append_move(child);
  else
    parent.append_copy(child);
}

void ReleaseXmlNode(pugi::xml_node* node) {
  if (node) *node = pugi::xml_node();
}
