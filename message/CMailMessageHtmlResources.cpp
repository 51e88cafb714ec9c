// The HTML side of the mail message: collecting a page's local files and
// rewriting its references to them.
#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "foundation/Files.h"
#include "foundation/HtmlCharacterReferences.h"
#include "foundation/TextBuffers.h"
#include "foundation/TextConversions.h"
#include "foundation/UserTextFiles.h"
#include "message/CMailMessage.h"
#include "message/HtmlPageEncoding.h"
#include "platform/Digest.h"
#include "platform/Utf8.h"

namespace fs = std::filesystem;

namespace {

constexpr auto npos = std::wstring::npos;

using vellamora::EqualIgnoringAsciiCase;

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

bool StartsWithIgnoringAsciiCase(std::wstring_view text, std::wstring_view prefix) {
  return text.size() >= prefix.size() && EqualIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

std::wstring WithForwardSlashes(std::wstring text) {
  std::replace(text.begin(), text.end(), L'\\', L'/');
  return text;
}

// The reference as the page writes it, with "/" separators and without a leading "./".
std::wstring NormalisedReference(std::wstring_view written) {
  std::wstring reference = WithForwardSlashes(std::wstring(written));
  if (reference.starts_with(L"./")) reference.erase(0, 2);
  return reference;
}

// The reference with its %-escapes decoded: the name of a collected file below the base folder.
std::wstring DecodedReference(const std::wstring& reference) {
  return WithForwardSlashes(DecodePercentEscapes(reference));
}

// A reference as it can stand after "cid:" in an attribute: blanks,
// controls, quotes, angle brackets and "&" %-escaped (a hand-written page may
// name "my pic.gif", an editor writes "Tom&Jerry.png" as "Tom&amp;Jerry.png");
// its decoded form stays the part's Content-Id.
std::wstring CidReference(const std::wstring& reference) {
  static const wchar_t kHex[] = L"0123456789ABCDEF";
  std::wstring text;
  for (wchar_t c : reference) {
    if (c <= 0x20 || c == 0x7F || c == L'"' || c == L'\'' || c == L'<' || c == L'>' || c == L'&') {
      text += L'%';
      text += kHex[(c >> 4) & 15];
      text += kHex[c & 15];
    } else {
      text += c;
    }
  }
  return text;
}

bool IsWithin(const fs::path& path, const fs::path& root) {
  const fs::path relative = path.lexically_relative(root);
  return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

// The regular file a decoded reference names below the folder, links
// followed, or none. A reference that is absolute, climbs above the folder
// (as a browser reads "..", before any link) or lands outside it through a
// link names nothing: a page must not be able to send or copy the sender's
// other files.
std::optional<fs::path> ResolveInsideFolder(const std::wstring& folder, const std::wstring& decoded) {
  if (folder.empty() || decoded.empty() || decoded.find(L'\0') != npos) return std::nullopt;
  const std::wstring relativeText = WithForwardSlashes(decoded);
  if (relativeText[0] == L'/' || (relativeText.size() >= 2 && relativeText[1] == L':')) return std::nullopt;
  const fs::path relative = fs::path(vellamora::WideToUtf8(relativeText)).lexically_normal();
  if (relative.empty() || *relative.begin() == ".." || relative == ".") return std::nullopt;
  const fs::path base = vellamora::OsPathFromWide(WithForwardSlashes(folder).c_str());
  if (!base.is_absolute()) return std::nullopt;
  std::error_code error;
  const fs::path root = fs::canonical(base, error);
  if (error) return std::nullopt;
  const fs::path file = fs::canonical(root / relative, error);
  if (error || !IsWithin(file, root) || !fs::is_regular_file(file, error)) return std::nullopt;
  return file;
}

// An entry below the base folder: a full-path entry without the folder, a reference as it is.
std::wstring EntryBelowFolder(const std::wstring& entry, const std::wstring& folder) {
  if (!folder.empty() && entry.starts_with(folder)) return WithForwardSlashes(entry.substr(folder.size()));
  return WithForwardSlashes(entry);
}

bool ListHoldsFile(const std::vector<std::wstring>& list, const fs::path& file, const std::wstring& folder) {
  return std::any_of(list.begin(), list.end(), [&](const std::wstring& entry) {
    const auto resolved = ResolveInsideFolder(folder, EntryBelowFolder(entry, folder));
    return resolved && *resolved == file;
  });
}

void AddOnce(std::vector<std::wstring>& list, const std::wstring& entry) {
  if (CMailMessage::FindTextInList(list, entry) < 0) list.push_back(entry);
}

// A linked style sheet read whole, as browsers read one of the page whose
// encoding is pageCodePage; empty (after the read's own messages) when it
// cannot be read.
std::wstring ReadStyleSheet(const fs::path& file, std::optional<std::int32_t> pageCodePage) {
  const std::wstring path = vellamora::Utf8ToWide(file.native());
  std::uint32_t size = 0;
  std::unique_ptr<char[]> bytes(ReadWholeFileW(path.c_str(), &size));
  if (!bytes || size == 0) return {};
  return vellamora::StyleSheetBytesToText(std::string_view(bytes.get(), size), pageCodePage);
}

// Whether a sheet's url() names a file beside the sheet, where browsers look
// for it, though not beside the page, where the packer does.
bool IsFileBesideSheet(const fs::path& sheet, const std::wstring& decoded) {
  std::error_code error;
  return fs::is_regular_file(sheet.parent_path() / vellamora::WideToUtf8(WithForwardSlashes(decoded)), error);
}

// Whether a URL scheme stands before the ":" (a letter, then letters, digits,
// "+", "-" or "."); a single letter is a drive, not a scheme.
bool IsUrlScheme(std::wstring_view scheme) {
  const auto isLetter = [](wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); };
  return scheme.size() >= 2 && isLetter(scheme[0]) && std::all_of(scheme.begin(), scheme.end(), [&](wchar_t c) {
           return isLetter(c) || (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.';
         });
}

// An attribute's value as browsers read it: its character references
// decoded and, for a URL, the blanks at either end left out.
std::wstring AttributeValue(std::wstring_view written) {
  return vellamora::DecodeHtmlCharacterReferences(std::wstring(written), true);
}
std::wstring UrlValue(std::wstring_view written) {
  const std::wstring value = AttributeValue(written);
  const std::size_t first = value.find_first_not_of(L" \t\r\n\f");
  if (first == npos) return {};
  return value.substr(first, value.find_last_not_of(L" \t\r\n\f") - first + 1);
}

// Whether a decoded reference that names no file inside the folder names a
// local file outside it: an absolute path, a file: URL, a path leading above
// the folder, or one that reaches out of it through a link. A web address,
// another URL and a file that is simply missing are none.
bool NamesFileOutside(const std::wstring& folder, const std::wstring& decoded) {
  const std::wstring path = WithForwardSlashes(decoded);
  if (path.empty() || path[0] == L'#' || path[0] == L'?' || path.starts_with(L"//")) return false;
  if (const std::size_t colon = path.find(L':'); colon != npos && IsUrlScheme(std::wstring_view(path).substr(0, colon)))
    return EqualIgnoringAsciiCase(std::wstring_view(path).substr(0, colon), L"file");
  if (path[0] == L'/' || (path.size() >= 2 && path[1] == L':')) return true;
  const fs::path relative = fs::path(vellamora::WideToUtf8(path)).lexically_normal();
  if (!relative.empty() && *relative.begin() == "..") return true;
  std::error_code error;
  const fs::path root = fs::canonical(vellamora::OsPathFromWide(WithForwardSlashes(folder).c_str()), error);
  if (error) return false;
  const fs::path file = fs::canonical(root / relative, error);
  return !error && !IsWithin(file, root);
}

// Whether a decoded reference that names no file, inside the folder or out of
// it, names a local file that is not there: a relative path, not a URL of a
// scheme ("https:", "cid:", "data:"), a fragment, a query or a field the
// mailing fills for each row.
bool NamesMissingFile(const std::wstring& folder, const std::wstring& decoded) {
  const std::wstring path = WithForwardSlashes(decoded);
  if (folder.empty() || path.empty() || path[0] == L'#' || path[0] == L'?' || path.starts_with(L"//")) return false;
  if (path.find(L"{%") != npos) return false;
  const std::size_t colon = path.find(L':');
  return colon == npos || !IsUrlScheme(std::wstring_view(path).substr(0, colon));
}

// Where an attribute's value stands in the text, and where a scan goes on after it.
struct ValueSpan {
  std::size_t begin;
  std::size_t end;
  std::size_t next;
};

// The values of one attribute in the tags of one scan, asked tag after tag
// in the order of the text. The value of a tag is the first place after its
// start and before its ">" where the name stands after a blank, tab or line
// break and is followed by "="; a quoted value runs to the same quote, any
// other to the next blank, tab, line break or ">". Whether a place holds the
// name with its "=" does not depend on the tag, so what one tag's search read
// is kept for the next ones: a scan reads the text once, however many tags
// it meets and whatever they hold.
class AttributeFinder {
 public:
  AttributeFinder(std::wstring_view text, std::wstring_view name) : text_(text), name_(name) {}

  // The ">" that ends the tag starting at tagStart, or the end of the text.
  std::size_t TagEnd(std::size_t tagStart) {
    if (!closeKnown_ || tagStart > close_) {
      close_ = std::min(text_.find(L'>', tagStart), text_.size());
      closeKnown_ = true;
    }
    return close_;
  }

  std::optional<ValueSpan> ValueIn(std::size_t tagStart) {
    const std::size_t tagEnd = TagEnd(tagStart);
    const std::size_t at = NameFrom(tagStart + 1);
    if (at >= tagEnd) return std::nullopt;
    if (valueOf_ != at) {
      value_ = ValueAfterName(at);
      valueOf_ = at;
    }
    return value_;
  }

 private:
  // The first place from `from` on where the name stands after white space
  // with an "=" after it (white space between); the end of the text when none.
  std::size_t NameFrom(std::size_t from) {
    if (nameKnown_ && from <= nameAt_) return nameAt_;
    nameKnown_ = true;
    for (std::size_t at = text_.find(name_, from); at != npos; at = text_.find(name_, at + 1)) {
      if (at == 0 || !IsSpace(text_[at - 1])) continue;
      std::size_t point = at + name_.size();
      while (point < text_.size() && IsSpace(text_[point])) ++point;
      if (point < text_.size() && text_[point] == L'=') return nameAt_ = at;
    }
    return nameAt_ = text_.size();
  }

  std::optional<ValueSpan> ValueAfterName(std::size_t at) const {
    std::size_t point = text_.find(L'=', at + name_.size()) + 1;
    while (point < text_.size() && IsSpace(text_[point])) ++point;
    if (point >= text_.size()) return std::nullopt;
    const wchar_t first = text_[point];
    if (first == L'"' || first == L'\'') {
      const std::size_t close = text_.find(first, point + 1);
      if (close == npos) return std::nullopt;
      return ValueSpan{point + 1, close, close + 1};
    }
    std::size_t end = point;
    while (end < text_.size() && !IsSpace(text_[end]) && text_[end] != L'>') ++end;
    return ValueSpan{point, end, end};
  }

  std::wstring_view text_;
  std::wstring_view name_;
  bool closeKnown_ = false;
  std::size_t close_ = 0;
  bool nameKnown_ = false;
  std::size_t nameAt_ = 0;
  std::size_t valueOf_ = npos;
  std::optional<ValueSpan> value_;
};

// One pack of one text.
class HtmlPackRun {
 public:
  HtmlPackRun(CMailMessage& message, std::wstring text, bool sending, const std::wstring& messageFile)
      : message_(message), text_(std::move(text)), sending_(sending), messageFile_(messageFile) {}

  std::wstring Run() {
    auto& m = message_;
    const std::wstring& pagePath = m.HtmlFilePath.empty() ? messageFile_ : m.HtmlFilePath;
    std::unique_ptr<wchar_t[]> folder(GetParentFolderPathW(pagePath.c_str()));
    m.BaseFolder = folder ? folder.get() : L"";
    m.ProcessedReferences.clear();
    m.OutsideFiles.clear();
    m.MissingFiles.clear();
    if (auto charset = vellamora::HtmlMetaCharset(text_)) m.PageCharset = *charset;
    // A sheet without a mark or @charset is read in the encoding its page was
    // read in: a page file's mark says UTF-8 (a UTF-16 page's sheets are byte
    // text all the same) whatever its meta tag still says.
    m.StyleSheetCodePage = vellamora::HtmlPageFileIsMarked(pagePath) ? std::optional(vellamora::kUtf8CodePage)
                                                                     : vellamora::HtmlPageCodePage(text_);

    using Lists = std::initializer_list<std::vector<std::wstring>*>;
    ScanTags(L"<img", L"src", Lists{&m.ImageFiles, &m.ResourceFiles});
    ScanTags(L"<table", L"background", Lists{&m.ImageFiles, &m.ResourceFiles});
    ScanTags(L"<td", L"background", Lists{&m.ImageFiles, &m.ResourceFiles});
    ScanTags(L"<embed", L"src", Lists{&m.ImageFiles, &m.ResourceFiles});
    ScanTags(L"<bgsound", L"src", Lists{&m.SoundFiles, &m.ResourceFiles});
    ScanTags(L"<body", L"background", Lists{&m.ImageFiles, &m.ResourceFiles});
    ScanTags(L"<iframe", L"src", Lists{&m.ResourceFiles});
    ScanTags(L"<frame", L"src", Lists{&m.ResourceFiles});
    ScanLinks();
    ScanTags(L"<script", L"src", Lists{&m.ScriptFiles, &m.ResourceFiles});
    return std::move(text_);
  }

 private:
  // A file under the name that first named it in this pack: every later
  // reference to the same file is rewritten to that name, so the file goes
  // out once, under one Content-Id, and every "cid:" has its part.
  struct Collected {
    std::wstring written;    // as the page wrote it, for a loaded page
    std::wstring reference;  // as browsers read the value, for "cid:"
    std::wstring entry;      // decoded, for the lists and the Content-Id
    fs::path file;
  };

  const Collected* Collect(std::wstring_view written) {
    const std::wstring reference = NormalisedReference(UrlValue(written));
    const std::wstring entry = DecodedReference(reference);
    // Looked for on disk once per pack, however often the page names it.
    auto [known, fresh] = resolved_.try_emplace(entry);
    if (fresh) {
      known->second = ResolveInsideFolder(message_.BaseFolder, entry);
      if (!known->second) {
        if (NamesFileOutside(message_.BaseFolder, entry))
          AddOnce(message_.OutsideFiles, entry);
        else if (NamesMissingFile(message_.BaseFolder, entry))
          AddOnce(message_.MissingFiles, entry);
      }
    }
    const std::optional<fs::path>& file = known->second;
    if (!file) return nullptr;
    message_.ProcessedReferences.insert(entry);
    return &collected_.try_emplace(*file, Collected{NormalisedReference(written), reference, entry, *file})
                .first->second;
  }

  // What a value naming a collected file becomes. A loaded page keeps the
  // reference as written, its character references and %-escapes: it is
  // still an attribute holding a URL, and packing it again for sending must
  // find the same file. Sent, it names the part's Content-Id.
  std::wstring Replacement(const Collected& file) const {
    if (!sending_) return file.written;
    const std::string contentId = InlinePartContentId(file.entry);
    if (contentId == vellamora::WideToUtf8(file.entry)) return L"cid:" + CidReference(file.reference);
    return L"cid:" + vellamora::Utf8ToWide(contentId);
  }

  // Each scan reads the text as it stands and writes the page anew: the
  // parts between the rewritten values are copied once, never moved along.
  void ScanTags(std::wstring_view tag, std::wstring_view attribute,
                std::initializer_list<std::vector<std::wstring>*> lists) {
    const std::wstring text = std::move(text_);
    std::wstring page;
    page.reserve(text.size());
    std::size_t copied = 0;
    AttributeFinder finder(text, attribute);
    std::size_t position = 0;
    while (position < text.size()) {
      const std::size_t tagStart = text.find(tag, position);
      if (tagStart == npos) break;
      const auto value = finder.ValueIn(tagStart);
      const Collected* file =
          value ? Collect(std::wstring_view(text).substr(value->begin, value->end - value->begin)) : nullptr;
      if (!file) {
        position = value ? value->next : tagStart + 1;
        continue;
      }
      for (auto* list : lists) AddOnce(*list, file->entry);
      page.append(text, copied, value->begin - copied);
      page += Replacement(*file);
      copied = value->end;
      position = value->next;
    }
    page.append(text, copied, npos);
    text_ = std::move(page);
  }

  // Link tags that name a style sheet (rel "stylesheet", or type "text/css"
  // without a rel): in load mode the href is rewritten like any reference;
  // in send mode the whole tag gives way to a style element holding the
  // sheet, so each sheet styles the page where its own link stood. Other
  // links stay as written: their files are never sent.
  void ScanLinks() {
    auto& m = message_;
    const std::wstring text = std::move(text_);
    std::wstring page;
    page.reserve(text.size());
    std::size_t copied = 0;
    AttributeFinder types(text, L"type"), rels(text, L"rel"), hrefs(text, L"href");
    auto valueText = [&](const ValueSpan& span) {
      return std::wstring_view(text).substr(span.begin, span.end - span.begin);
    };
    std::size_t position = 0;
    while (position < text.size()) {
      const std::size_t linkStart = text.find(L"<link", position);
      if (linkStart == npos) break;
      position = linkStart + 1;
      bool styleSheet = false;
      if (const auto type = types.ValueIn(linkStart)) {
        styleSheet = EqualIgnoringAsciiCase(AttributeValue(valueText(*type)), L"text/css");
      }
      if (const auto rel = rels.ValueIn(linkStart)) {
        styleSheet = EqualIgnoringAsciiCase(AttributeValue(valueText(*rel)), L"stylesheet");
      }
      const auto href = hrefs.ValueIn(linkStart);
      if (!href || !styleSheet) continue;
      const Collected* sheet = Collect(valueText(*href));
      if (!sheet) continue;
      AddOnce(m.StyleSheetFiles, sheet->entry);
      if (!sending_) {
        page.append(text, copied, href->begin - copied);
        page += Replacement(*sheet);
        copied = href->end;
        position = href->next;
        continue;
      }
      const std::size_t linkEnd = std::min(hrefs.TagEnd(linkStart) + 1, text.size());
      page.append(text, copied, linkStart - copied);
      page +=
          L"<style type='text/css'><!--\r\n" + ReadStyleSheet(sheet->file, m.StyleSheetCodePage) + L"\r\n--></style>";
      copied = position = linkEnd;
    }
    page.append(text, copied, npos);
    text_ = std::move(page);
  }

  CMailMessage& message_;
  std::wstring text_;
  bool sending_;
  const std::wstring& messageFile_;
  std::map<fs::path, Collected> collected_;
  std::map<std::wstring, std::optional<fs::path>> resolved_;
};

}  // namespace

bool CMailMessage::PackHtmlResources(std::wstring text, std::uint8_t mode, const std::wstring& messageFile) {
  PackedHtml = HtmlPackRun(*this, std::move(text), mode != 0, messageFile).Run();
  ScanCssUrls();
  return true;
}

bool CMailMessage::LoadHtmlFile(const std::wstring& path) {
  HtmlFilePath = path;
  const std::size_t cut = path.find_last_of(L"\\/");
  HtmlFolder = cut == npos ? std::wstring() : path.substr(0, cut);

  std::uint32_t size = 0;
  std::unique_ptr<char[]> bytes(ReadWholeFileW(path.c_str(), &size));
  // The page is decoded by its own encoding here, once: the packed text is
  // Unicode from then on and is packed again for every message without being
  // recoded.
  vellamora::HtmlPageReading read;
  if (bytes) read = vellamora::ReadHtmlPageBytes(std::string_view(bytes.get(), size));
  UnreadablePlaces = vellamora::TextPlaceLines(read.text, read.unreadable, read.unreadableCount);
  return PackHtmlResources(std::move(read.text), 0);
}

void CMailMessage::ResetResourceLists() {
  PackedHtml.clear();
  ImageFiles.clear();
  ResourceFiles.clear();
  StyleSheetFiles.clear();
  ScriptFiles.clear();
  SoundFiles.clear();
}

void CMailMessage::ScanCssUrls() {
  for (const std::wstring& sheetEntry : StyleSheetFiles) {
    const auto sheet = ResolveInsideFolder(BaseFolder, sheetEntry);
    if (!sheet) continue;
    const std::wstring css = ReadStyleSheet(*sheet, StyleSheetCodePage);
    std::size_t position = 0;
    for (std::size_t at; (at = css.find(L"url", position)) != npos;) {
      // The "(" must follow within a few characters: looked for there only,
      // so a sheet full of "url" without one is still read once.
      const std::size_t near = std::wstring_view(css).substr(at, 5).find(L'(');
      if (near == npos) {
        position = at + 3;
        continue;
      }
      const std::size_t open = at + near;
      std::size_t begin = open + 1;
      while (begin < css.size() && IsSpace(css[begin])) ++begin;
      std::size_t end;
      if (begin < css.size() && (css[begin] == L'"' || css[begin] == L'\'')) {
        end = css.find(css[begin], begin + 1);
        ++begin;
      } else {
        end = css.find(L')', begin);
      }
      if (end == npos) break;
      const std::wstring decoded =
          DecodedReference(NormalisedReference(std::wstring_view(css).substr(begin, end - begin)));
      // A file a tag already named is sent once, under the tag's name.
      if (const auto file = ResolveInsideFolder(BaseFolder, decoded)) {
        const std::wstring fullPath = BaseFolder + decoded;
        if (!ListHoldsFile(ImageFiles, *file, BaseFolder)) AddOnce(ImageFiles, fullPath);
        if (!ListHoldsFile(ResourceFiles, *file, BaseFolder)) AddOnce(ResourceFiles, fullPath);
      } else if (NamesFileOutside(BaseFolder, decoded)) {
        AddOnce(OutsideFiles, decoded);
      } else if (NamesMissingFile(BaseFolder, decoded) && !IsFileBesideSheet(*sheet, decoded)) {
        AddOnce(MissingFiles, decoded);
      }
      const std::size_t close = css.find(L')', end);
      if (close == npos) break;
      position = close + 1;
    }
  }
}

std::string InlinePartContentId(std::wstring_view reference) {
  constexpr std::size_t kMostLength = 200;
  const bool plain = reference.size() <= kMostLength && std::all_of(reference.begin(), reference.end(), [](wchar_t c) {
                       return c >= 0x20 && c < 0x7F && c != L'=' && c != L'<' && c != L'>' && c != L'"';
                     });
  const std::string utf8 = vellamora::WideToUtf8(reference);
  if (plain) return utf8;
  static const char kHex[] = "0123456789ABCDEF";
  std::string id;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                      byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
    if (kept) {
      id += c;
    } else {
      id += '=';
      id += kHex[byte >> 4];
      id += kHex[byte & 15];
    }
  }
  if (id.size() <= kMostLength) return id;
  // Cut between escapes, never inside one; "==" stands in no escaped text.
  std::size_t cut = kMostLength / 2;
  while (cut > 0 && (id[cut - 1] == '=' || (cut >= 2 && id[cut - 2] == '='))) --cut;
  return id.substr(0, cut) + "==" + vellamora::digest::Md5Hex(utf8);
}

std::wstring FileListLines(const std::vector<std::wstring>& files) {
  constexpr std::size_t kMostListed = 20;
  std::wstring lines;
  for (std::size_t i = 0; i < files.size() && i < kMostListed; ++i) lines += (i ? L"\n" : L"") + files[i];
  if (files.size() > kMostListed) lines += L"\n… (+" + std::to_wstring(files.size() - kMostListed) + L")";
  return lines;
}

std::int32_t CMailMessage::FindTextInList(const std::vector<std::wstring>& list, const std::wstring& text) {
  const auto found = std::find(list.begin(), list.end(), text);
  return found == list.end() ? -1 : static_cast<std::int32_t>(found - list.begin());
}

const std::wstring* CMailMessage::FindProcessedReference(const std::wstring& reference) const {
  const auto found = ProcessedReferences.find(reference);
  return found == ProcessedReferences.end() ? nullptr : &*found;
}

std::vector<CMailMessage::InlineResource> CMailMessage::InlineResources() const {
  std::vector<InlineResource> parts;
  for (const std::wstring& entry : ResourceFiles) {
    const std::wstring below = EntryBelowFolder(entry, BaseFolder);
    // Checked again here: the folder may have changed since the pack.
    if (!ResolveInsideFolder(BaseFolder, below)) continue;
    parts.push_back({below, BaseFolder + below});
  }
  return parts;
}

int CMailMessage::CopyResourceFiles(const std::wstring& destination) {
  std::error_code error;
  const fs::path target = fs::canonical(vellamora::OsPathFromWide(WithForwardSlashes(destination).c_str()), error);
  if (error) return 1;
  std::vector<std::wstring> entries = ResourceFiles;
  // The style sheets go too: the copied page still links them.
  entries.insert(entries.end(), StyleSheetFiles.begin(), StyleSheetFiles.end());
  for (const std::wstring& entry : entries) {
    const std::wstring below = EntryBelowFolder(entry, BaseFolder);
    if (!StartsWithIgnoringAsciiCase(BaseFolder + below, HtmlFolder)) continue;
    const auto source = ResolveInsideFolder(BaseFolder, below);
    if (!source) continue;
    const fs::path relative = fs::path(vellamora::WideToUtf8(below)).lexically_normal();
    CreateFolderPath(vellamora::Utf8ToWide(relative.parent_path().native()), destination);
    const fs::path copy = target / relative;
    // Never through a link: the folder must lie inside the destination, and a
    // link standing at the copy's name is replaced, not written through.
    const fs::path folder = fs::canonical(copy.parent_path(), error);
    if (error || (folder != target && !IsWithin(folder, target))) continue;
    if (fs::is_symlink(fs::symlink_status(copy, error))) fs::remove(copy, error);
    fs::copy_file(*source, copy, fs::copy_options::overwrite_existing, error);
  }
  return 1;
}

int CreateFolderPath(const std::wstring& relativePath, const std::wstring& root) {
  fs::path folder = vellamora::OsPathFromWide(WithForwardSlashes(root).c_str());
  std::wstring rest = WithForwardSlashes(relativePath);
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find(L'/', start);
    if (end == npos) end = rest.size();
    const std::wstring name = rest.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    std::error_code error;
    if (!fs::exists(folder, error)) break;
    folder /= vellamora::WideToUtf8(name);
    if (!fs::exists(folder, error)) fs::create_directory(folder, error);
  }
  return 1;
}
