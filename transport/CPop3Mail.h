#pragma once
// One mail message as raw text: just retrieved by the POP3 client, or a
// stored message file read back. Answers header lookups on the text without
// parsing the message; values come back as they stand (encoded words are the
// caller's to decode), converted from the ANSI code page.
#include <cstddef>
#include <cstdint>
#include <string>

class CPop3Mail {
 public:
  CPop3Mail() = default;
  ~CPop3Mail();
  CPop3Mail(const CPop3Mail&) = delete;
  CPop3Mail& operator=(const CPop3Mail&) = delete;

  // Takes a zero-terminated new[] buffer (null empties the record) with the
  // size that goes with it, freeing the text held before. The text runs to
  // its first zero byte unless its length is given.
  void SetText(char* text, std::int32_t size, std::size_t length = std::size_t(-1));
  // The raw message, null when the record is empty.
  const char* Text() const { return text_; }
  // The bytes of the text, with any zero bytes a server sent inside it.
  std::size_t TextLength() const { return length_; }
  // For a retrieved message the size the server listed; for a file the bytes read.
  std::int32_t Size() const { return size_; }

  // The lines before the first empty line (the whole text when it has none).
  std::wstring GetHeader() const;
  // The value of the occurrence-th field of that name (0 for the first),
  // folded lines joined; empty when there is no such field.
  std::wstring GetHeaderItem(const std::wstring& name, int occurrence) const;
  // Just after the first empty line; null when there is none.
  const char* GetBodyStart() const;
  std::wstring GetBody() const;
  // The first non-empty of Reply-To, From, Sender and Return-Path.
  std::wstring GetReplyAddress() const;
  // The media type of Content-Type, without its parameters.
  std::wstring GetContentType() const;
  // The boundary parameter of Content-Type, without its quotes.
  std::wstring GetBoundary() const;
  std::wstring GetFrom() const { return GetHeaderItem(L"From", 0); }
  std::wstring GetTo() const { return GetHeaderItem(L"To", 0); }
  std::wstring GetSubject() const { return GetHeaderItem(L"Subject", 0); }
  std::wstring GetDate() const { return GetHeaderItem(L"Date", 0); }

 private:
  char* text_ = nullptr;
  std::int32_t size_ = 0;
  std::size_t length_ = 0;
};
