/*
 * Builds a fixed set of raw mail messages, each paired with the text expected from reading it. The
 * cases vary the character set, transfer encoding, multipart nesting, line ends and letter case,
 * so that each strains a different part of a parser. Raw messages are bytes in the character sets
 * of their own parts, while the expected texts are wide strings already decoded. Where a body is
 * encoded at run time, the same wide string serves as both source and expectation, so the two
 * cannot drift apart.
 */
#pragma once
// Stored messages as mail clients write them, each with the text a reader
// should show. Shared by the message tests and the parsing benchmark.
#include <string>
#include <vector>

#include "foundation/Base64.h"
#include "platform/Utf8.h"

namespace vellamora::test {

// The raw bytes may mix character sets between parts, or hold bytes that are not valid UTF-8, so
// they must not be converted as a whole. The expected text covers the body alone, without headers.
struct CorpusMessage {
  std::string fileName;
  std::string raw;
  std::wstring text;  // what the reader shows
};

// Base64 of the bytes in lines of 76 characters, each ending in CR LF.
inline std::string WrappedBase64(const std::string& bytes) {
  std::wstring wide;
  EncodeBase64(bytes.data(), static_cast<std::int32_t>(bytes.size()), wide);
  std::string text;
  // The last line may be shorter but still gets its CR LF, and empty input gives an empty string.
  // The 600 picture bytes, for example, make 800 characters: ten full lines and one of 40.
  for (std::size_t i = 0; i < wide.size(); i += 76) text += WideToUtf8(wide.substr(i, 76)) + "\r\n";
  return text;
}

inline std::vector<CorpusMessage> MailCorpus() {
  const std::wstring letter =
      L"Добрый день!\r\n\r\nНаправляем вам счёт за март. Оплатите, пожалуйста, до пятницы.\r\n"
      L"Если у вас есть вопросы, ответьте на это письмо — мы поможем.\r\n\r\nС уважением,\r\nОтдел продаж\r\n";
  const std::wstring html = L"<html><body><p>Отчёт готов: <b>12 строк</b>.</p></body></html>\r\n";
  // Filler rather than a real image: the bytes only have to be absent from the text shown. Both
  // attachments of the nested message use it.
  const std::string picture = WrappedBase64(std::string(600, '\x89'));

  std::vector<CorpusMessage> corpus;
  // The letter's own line ends are inside the Base64, so the breaks that wrap the encoded lines
  // must add nothing to the text.
  corpus.push_back({"utf8_base64.txt",
                    "Return-Path: <sales@example.ru>\r\n"
                    "From: =?utf-8?B?0J7RgtC00LXQuyDQv9GA0L7QtNCw0LY=?= <sales@example.ru>\r\n"
                    "To: client@example.com\r\n"
                    "Subject: =?utf-8?B?0KHRh9GR0YIg0LfQsCDQvNCw0YDRgg==?=\r\n"
                    "Date: Tue, 4 Mar 2025 10:15:00 +0300\r\n"
                    "MIME-Version: 1.0\r\n"
                    "Content-Type: text/plain; charset=utf-8\r\n"
                    "Content-Transfer-Encoding: base64\r\n"
                    "\r\n" +
                        WrappedBase64(WideToUtf8(letter)),
                    letter});
  // An equals sign at the end of a line joins it to the next, and the space before it stays,
  // giving "мир! До". Hex digits come in both cases, and the charset is quoted and follows another
  // parameter. In the subject, "?=" already occurs right after the Q, before the encoded word
  // really ends.
  corpus.push_back({"koi8_quoted_printable.txt",
                    "From: ivan@example.ru\r\n"
                    "Subject: =?KOI8-R?Q?=f4=c5=cd=c1?=\r\n"
                    "Content-Type: text/plain; format=flowed; charset=\"KOI8-R\"\r\n"
                    "Content-Transfer-Encoding: quoted-printable\r\n"
                    "\r\n"
                    "=f0=d2=c9=d7=c5=d4, =CD=C9=D2! =\r\n"
                    "=E4=CF =D7=D3=D4=D2=C5=DE=C9.\r\n",
                    L"Привет, мир! До встречи.\r\n"});
  // With no Content-Type at all, the bytes are expected to be read as windows-1251, where 0xCF is
  // "П".
  corpus.push_back({"no_charset_1251.txt",
                    "From: old@example.ru\r\n"
                    "Subject: old client\r\n"
                    "\r\n"
                    "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0\r\n",
                    L"Привет, мир\r\n"});
  // An escape takes exactly two hex digits: "=EEt" is "î" followed by a plain "t". The encoding's
  // name is in mixed case here.
  corpus.push_back({"latin1_quoted_printable.txt",
                    "From: pierre@example.fr\r\n"
                    "Content-Type: text/plain; charset=ISO-8859-1\r\n"
                    "Content-Transfer-Encoding: Quoted-Printable\r\n"
                    "\r\n"
                    "Un caf=E9 cr=E8me, s'il vous pla=EEt.\r\n",
                    L"Un café crème, s'il vous plaît.\r\n"});
  // The letter d is written as \x64 because a plain d after \xF3 would be taken as one more hex
  // digit of that escape. Read as Latin-1 instead, 0xA3 would give a pound sign and not "Ł".
  corpus.push_back({"latin2_8bit.txt",
                    "From: jan@example.pl\r\n"
                    "Content-Type: text/plain; charset=iso-8859-2\r\n"
                    "Content-Transfer-Encoding: 8bit\r\n"
                    "\r\n"
                    "\xA3\xF3\x64\xBC\r\n",
                    L"Łódź\r\n"});
  // Of the two alternatives the later, HTML one is expected, and the preamble is not shown. The
  // boundary itself starts with four hyphens, so its delimiter lines start with six; it is given
  // on a folded header line that begins with a tab.
  corpus.push_back({"alternative.txt",
                    "From: shop@example.ru\r\n"
                    "MIME-Version: 1.0\r\n"
                    "Content-Type: multipart/alternative;\r\n"
                    "\tboundary=\"----=_NextPart_000_0001\"\r\n"
                    "\r\n"
                    "This is a multi-part message in MIME format.\r\n"
                    "\r\n"
                    "------=_NextPart_000_0001\r\n"
                    "Content-Type: text/plain; charset=koi8-r\r\n"
                    "\r\n"
                    "\xF0\xD2\xC9\xD7\xC5\xD4\r\n"
                    "------=_NextPart_000_0001\r\n"
                    "Content-Type: text/html; charset=utf-8\r\n"
                    "Content-Transfer-Encoding: base64\r\n"
                    "\r\n" +
                        WrappedBase64(WideToUtf8(html)) + "------=_NextPart_000_0001--\r\n",
                    html});
  // The text sits two levels down, in the HTML half of the inner multipart. The picture, though
  // marked inline, the PDF and the epilogue must all stay out. The line end before the closing
  // inner delimiter is kept in the expected text.
  corpus.push_back({"mixed_nested.txt",
                    "From: office@example.ru\r\n"
                    "Content-Type: multipart/mixed; boundary=\"outer\"\r\n"
                    "\r\n"
                    "--outer\r\n"
                    "Content-Type: multipart/alternative; boundary=\"inner\"\r\n"
                    "\r\n"
                    "--inner\r\n"
                    "Content-Type: text/plain; charset=windows-1251\r\n"
                    "\r\n"
                    "plain\r\n"
                    "--inner\r\n"
                    "Content-Type: text/html; charset=windows-1251\r\n"
                    "Content-Transfer-Encoding: quoted-printable\r\n"
                    "\r\n"
                    "<p>=CF=F0=E8=e2=e5=f2</p>\r\n"
                    "--inner--\r\n"
                    "--outer\r\n"
                    "Content-Type: image/png; name=\"chart.png\"\r\n"
                    "Content-Transfer-Encoding: base64\r\n"
                    "Content-Disposition: inline; filename=\"chart.png\"\r\n"
                    "\r\n" +
                        picture +
                        "--outer\r\n"
                        "Content-Type: application/pdf; name=\"bill.pdf\"\r\n"
                        "Content-Transfer-Encoding: base64\r\n"
                        "\r\n" +
                        picture +
                        "--outer--\r\n"
                        "epilogue text that is no part\r\n",
                    L"<p>Привет</p>\r\n"});
  // The outer header names text/html in its type parameter, ahead of an unquoted boundary, yet the
  // message is still a multipart whose first part holds the text. The bytes are ISO-8859-5, where
  // 0xBF is "П".
  corpus.push_back({"related_type_first.txt",
                    "From: news@example.com\r\n"
                    "Content-Type: multipart/related; type=\"text/html\"; boundary=rel_1\r\n"
                    "\r\n"
                    "--rel_1\r\n"
                    "Content-Type: text/html; charset=iso-8859-5\r\n"
                    "\r\n"
                    "<b>\xBF\xE0\xD8\xD2\xD5\xE2</b>\r\n"
                    "--rel_1\r\n"
                    "Content-Type: image/gif\r\n"
                    "Content-ID: <logo>\r\n"
                    "Content-Transfer-Encoding: base64\r\n"
                    "\r\n"
                    "R0lGODlhAQABAAAAACw=\r\n"
                    "--rel_1--\r\n",
                    L"<b>Привет</b>\r\n"});
  // Headers, delimiters and the soft line break all end in a bare LF, but the text is expected
  // with CR LF. The multipart has a plain part only, so that is what is shown.
  corpus.push_back({"lf_only.txt",
                    "From: unix@example.org\n"
                    "Subject: saved on a unix box\n"
                    "Content-Type: multipart/alternative; boundary=\"lf\"\n"
                    "\n"
                    "--lf\n"
                    "Content-Type: text/plain; charset=utf-8\n"
                    "Content-Transfer-Encoding: quoted-printable\n"
                    "\n"
                    "=D0=9F=D1=80=D0=B8=D0=B2=D0=B5=D1=82 =\n"
                    "LF\n"
                    "--lf--\n",
                    L"Привет LF\r\n"});
  // Header names, types and encodings match in any letter case, while the boundary's value is used
  // just as given, "Up". The encoded word has no line end inside it, so the expected text has none
  // either.
  corpus.push_back({"letter_case.txt",
                    "FROM: loud@example.com\r\n"
                    "CONTENT-TYPE: MULTIPART/Alternative; BOUNDARY=\"Up\"\r\n"
                    "\r\n"
                    "--Up\r\n"
                    "Content-Type: Text/HTML; Charset=UTF-8\r\n"
                    "Content-Transfer-Encoding: BASE64\r\n"
                    "\r\n"
                    "0J/RgNC40LLQtdGC\r\n"
                    "--Up--\r\n",
                    L"Привет"});
  // A delimiter counts only at the start of a line and as the whole boundary: "--b1" in mid-line
  // and "--b1x" at a line's start are both text. A bare prefix test would cut the message at its
  // second line.
  corpus.push_back(
      {"boundary_inside_text.txt",
       "From: quoter@example.com\r\n"
       "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
       "\r\n"
       "--b1\r\n"
       "Content-Type: text/plain; charset=us-ascii\r\n"
       "\r\n"
       "The separator looks like --b1 but stands mid-line.\r\n"
       "--b1x is another boundary altogether.\r\n"
       "--b1--\r\n",
       L"The separator looks like --b1 but stands mid-line.\r\n--b1x is another boundary altogether.\r\n"});
  return corpus;
}

}  // namespace vellamora::test
