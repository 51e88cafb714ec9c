// A received message: header fields, MIME structure and the text part
// decoded, as the receive and filtering jobs read it.
#include <cstring>
#include <string>

#include "FuzzHome.h"
#include "message/CMailMessage.h"
#include "transport/CPop3Mail.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellamora;
  fuzz::Home();
  const std::string_view raw = fuzz::Bytes(data, size);

  CMailMessage message;
  message.SplitHeaderAndBody(raw);
  message.ParseMimeParts();
  message.DecodeMimeBody();
  message.FindTextPart();
  ReadMailText(raw, L"windows-1251");

  char* text = new char[size + 1];
  std::memcpy(text, data, size);
  text[size] = 0;
  CPop3Mail mail;
  mail.SetText(text, static_cast<std::int32_t>(size));
  mail.GetHeader();
  mail.GetSubject();
  mail.GetHeaderItem(L"Received", 1);
  mail.GetBody();
  mail.GetReplyAddress();
  mail.GetContentType();
  mail.GetBoundary();
  return 0;
}
