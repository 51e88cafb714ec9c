#include "transport/CPop3Connection.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>

#include "foundation/CodePages.h"
#include "platform/CodePageConversion.h"


namespace {

constexpr std::size_t kLineBuffer = 1000;
constexpr std::size_t kLineGrowth = 4096;
constexpr std::size_t kStatBuffer = 100;
constexpr std::size_t kListBytesPerMessage = 14;
constexpr std::size_t kListExtra = 100;
constexpr std::size_t kMessageExtra = 100;
constexpr std::size_t kMessageGrowth = 32000;
// Sizes announced by the server only size the first buffer; a larger
// announcement than this is not taken on trust.
constexpr std::size_t kMaxFirstBuffer = 16u << 20;
// A status line is at most 512 octets; one far longer than that never ends
// and is not read on without end.
constexpr std::size_t kMaxStatusLine = 64u << 10;
std::atomic<std::size_t> longestReply{CPop3Connection::kLongestReply};

bool StartsWithOk(std::string_view text) { return text.size() >= 3 && ::strncasecmp(text.data(), "+OK", 3) == 0; }

std::wstring FromAnsi(std::string_view bytes) {
  std::wstring text;
  vellamora::CodePageToWide(bytes, GetAnsiCodePage(), text);
  return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The lines after the status line of a list reply, each split at white space
// into the message number and the rest of its words.
template <typename Visit>
void ForEachListedLine(std::string_view reply, Visit visit) {
  std::size_t pos = CPop3Connection::SkipLine(reply);
  while (pos < reply.size()) {
    std::size_t end = reply.find('\n', pos);
    std::string_view line = reply.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? reply.size() : end + 1;
    while (!line.empty() && (line.back() == '\r' || IsBlank(line.back()))) line.remove_suffix(1);
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    std::size_t blank = line.find_first_of(" \t");
    if (blank == std::string_view::npos) continue;
    std::string_view rest = line.substr(blank);
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    std::size_t restEnd = rest.find_first_of(" \t");
    rest = rest.substr(0, restEnd);
    char* numberEnd = nullptr;
    std::string numberText(line.substr(0, blank));
    long number = std::strtol(numberText.c_str(), &numberEnd, 10);
    if (numberEnd == numberText.c_str() || *numberEnd != 0 || number < 1 || rest.empty()) continue;
    visit(static_cast<std::size_t>(number), rest);
  }
}

// The lines after the status line of a UIDL reply: the message number, then
// the id, which is the rest of the line after the blanks that follow the
// number, only its line end taken off.
template <typename Visit>
void ForEachUidLine(std::string_view reply, Visit visit) {
  std::size_t pos = CPop3Connection::SkipLine(reply);
  while (pos < reply.size()) {
    std::size_t end = reply.find('\n', pos);
    std::string_view line = reply.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? reply.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    const std::size_t digits = line.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string_view::npos || !IsBlank(line[digits])) continue;
    std::string_view id = line.substr(digits);
    while (!id.empty() && IsBlank(id.front())) id.remove_prefix(1);
    char* numberEnd = nullptr;
    const std::string numberText(line.substr(0, digits));
    errno = 0;
    const unsigned long long number = std::strtoull(numberText.c_str(), &numberEnd, 10);
    if (errno != 0 || number < 1 || id.empty()) continue;
    visit(static_cast<std::size_t>(number), id);
  }
}

}  // namespace

CPop3Connection::CPop3Connection() = default;

CPop3Connection::~CPop3Connection() { socket_.Close(); }

std::size_t CPop3Connection::SkipLine(std::string_view reply) {
  std::size_t lineFeed = reply.find('\n');
  return lineFeed == std::string_view::npos ? reply.size() : lineFeed + 1;
}

int CPop3Connection::Fail(const std::string& replySoFar, int error) {
  if (error != 0) socket_.SetLastError(error);
  lastReply_ = FromAnsi(replySoFar);
  return 0;
}

int CPop3Connection::SendCommand(const std::string& text) {
  return socket_.Send(text.c_str(), static_cast<int>(text.size()));
}

int CPop3Connection::Command(const std::string& text) {
  if (!SendCommand(text)) return 0;
  return ReadCommandReply();
}

// ---------------------------------------------------------------------------
// Logging in and out

int CPop3Connection::ConnectAndLogin(const std::wstring& server, const std::wstring& user, const std::wstring& password,
                                     int port, int securityMode) {
  // The command lines must stay whole single lines of a size servers accept.
  std::string userBytes;
  std::string passwordBytes;
  vellamora::WideToCodePage(user, GetAnsiCodePage(), userBytes);
  vellamora::WideToCodePage(password, GetAnsiCodePage(), passwordBytes);
  for (const std::string* credential : {&userBytes, &passwordBytes}) {
    if (credential->size() > kMaxCredentialBytes ||
        credential->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      socket_.SetLastError(EINVAL);
      return 0;
    }
  }

  connected_ = 0;
  sizesRead_ = 0;
  statDone_ = 0;
  idsRead_ = 0;
  if (!socket_.Create()) return 0;
  if (!socket_.Connect(server, port)) {
    int error = socket_.LastError();
    socket_.Close();
    socket_.SetLastError(error);
    return 0;
  }
  connected_ = 1;
  if (securityMode != kPlain && !socket_.SetupTls(securityMode)) {
    int error = socket_.LastError();
    socket_.Close();
    connected_ = 0;
    socket_.SetLastError(error);
    return 0;
  }

  // A server that refused says goodbye to a QUIT; one that stayed silent or
  // broke off would only keep the caller waiting a second time.
  auto giveUp = [this] {
    int error = socket_.LastError();
    if (error == EPROTONOSUPPORT)
      Quit();
    else
      Drop();
    socket_.SetLastError(error);
    return 0;
  };
  if (!ReadCommandReply()) return giveUp();
  if (securityMode == kUpgrade) {
    if (!SendCommand("STLS\r\n") || !ReadCommandReply()) return giveUp();
    if (!socket_.Handshake()) {
      int error = socket_.LastError();
      socket_.Close();
      connected_ = 0;
      socket_.SetLastError(error);
      return 0;
    }
  }
  if (!Command("USER " + userBytes + "\r\n")) return giveUp();
  if (!Command("PASS " + passwordBytes + "\r\n")) return giveUp();
  return 1;
}

int CPop3Connection::StartTls() {
  if (!SendCommand("STLS\r\n") || !ReadCommandReply()) return 0;
  return socket_.Handshake();
}

int CPop3Connection::Quit() {
  int result = 0;
  // A connection that cannot take the command has no answer to wait for.
  if (connected_ && SendCommand("QUIT\r\n")) result = ReadCommandReply();
  Drop();
  return result;
}

void CPop3Connection::Drop() {
  connected_ = 0;
  sizesRead_ = 0;
  statDone_ = 0;
  idsRead_ = 0;
  socket_.Close();
}

// ---------------------------------------------------------------------------
// Replies

int CPop3Connection::ReadReply(std::string& reply, std::size_t bufferSize, std::string_view terminator,
                               std::size_t growthStep) {
  using Clock = std::chrono::steady_clock;
  try {
    reply.assign(std::max<std::size_t>(bufferSize, 2), '\0');
  } catch (const std::bad_alloc&) {
    reply.clear();
    return Fail({}, ENOMEM);
  }
  std::size_t size = reply.size();
  std::size_t pos = 0;
  bool negative = false;
  auto lastArrival = Clock::now();
  for (;;) {
    auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastArrival).count();
    if (silent > timeoutMilliseconds_) {
      reply.resize(pos);
      return Fail(reply, ETIMEDOUT);
    }
    int readable = 0;
    if (!socket_.WaitReadable(timeoutMilliseconds_ - silent, &readable)) {
      reply.resize(pos);
      return Fail(reply, 0);
    }
    if (!readable) continue;
    socket_.SetLastError(0);
    // The reply's time-out bounds the read as well: over TLS, records that
    // carry no reply (session tickets) must not stretch it to the transfer limit.
    const long long left = std::max<long long>(
        timeoutMilliseconds_ -
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastArrival).count(),
        0);
    int count =
        socket_.Receive(reply.data() + pos, static_cast<int>(std::min<std::size_t>(size - pos - 1, 1 << 30)), left);
    if (count <= 0) {
      reply.resize(pos);
      return Fail(reply, count == 0 && socket_.LastError() == 0 ? ECONNRESET : 0);
    }
    pos += static_cast<std::size_t>(count);
    lastArrival = Clock::now();
    if (pos == size - 1) {
      try {
        size += growthStep;
        reply.resize(size);
      } catch (const std::bad_alloc&) {
        reply.resize(pos);
        return Fail(reply, ENOMEM);
      }
    }
    std::string_view received(reply.data(), pos);
    if ((pos > kMaxStatusLine && (terminator == "\r\n" || received.find("\r\n") == std::string_view::npos)) ||
        pos > longestReply.load()) {
      reply.resize(pos);
      return Fail(reply, EMSGSIZE);
    }
    if (received.size() >= terminator.size() && received.substr(received.size() - terminator.size()) == terminator) {
      reply.resize(pos - terminator.size());
      break;
    }
    // A refusal is one status line, even for a command whose success has many.
    std::size_t firstLineEnd = received.find("\r\n");
    if (firstLineEnd != std::string_view::npos && !StartsWithOk(received)) {
      reply.resize(firstLineEnd);
      negative = true;
      break;
    }
  }
  if (negative || !StartsWithOk(reply)) return Fail(reply, EPROTONOSUPPORT);
  return 1;
}

void CPop3Connection::SetLongestReplyForTests(std::size_t bytes) { longestReply = bytes ? bytes : kLongestReply; }

int CPop3Connection::ReadCommandReply() {
  std::string reply;
  return ReadReply(reply, kLineBuffer, "\r\n", kLineGrowth);
}

// ---------------------------------------------------------------------------
// Count, sizes and ids

int CPop3Connection::GetStat(int& count, int& totalSize) {
  count = 0;
  totalSize = 0;
  if (!SendCommand("STAT\r\n")) return 0;
  return ReadStatReply(count, totalSize);
}

int CPop3Connection::ReadStatReply(int& count, int& totalSize) {
  std::string reply;
  if (!ReadReply(reply, kStatBuffer, "\r\n", kLineGrowth)) return 0;
  if (reply.compare(0, 3, "+OK") != 0) return Fail(reply, EPROTONOSUPPORT);
  // "+OK count size": both numbers must be there.
  auto numberAfterBlank = [&](std::size_t from, long& value, std::size_t& end) {
    std::size_t blank = reply.find_first_of(" \t", from);
    if (blank == std::string::npos) return false;
    const char* start = reply.c_str() + blank;
    char* stop = nullptr;
    errno = 0;
    value = std::strtol(start, &stop, 10);
    std::size_t digitsBegin = reply.find_first_not_of(" \t", blank);
    if (stop == start || digitsBegin == std::string::npos || errno != 0 || value < 0 || value > INT32_MAX ||
        !std::isdigit(static_cast<unsigned char>(reply[digitsBegin]))) {
      return false;
    }
    end = static_cast<std::size_t>(stop - reply.c_str());
    return true;
  };
  long messages = 0;
  long octets = 0;
  std::size_t end = 0;
  if (!numberAfterBlank(0, messages, end)) return Fail(reply, EPROTONOSUPPORT);
  count = static_cast<int>(messages);
  messageCount_ = count;
  if (!numberAfterBlank(end, octets, end)) return Fail(reply, EPROTONOSUPPORT);
  totalSize = static_cast<int>(octets);
  return 1;
}

int CPop3Connection::ListAfterStat(const char* command, int (CPop3Connection::*readReply)(int)) {
  if (!statDone_) {
    int count = 0;
    int total = 0;
    if (!GetStat(count, total)) return 0;
    statDone_ = 1;
  }
  if (!SendCommand(command)) return 0;
  return (this->*readReply)(messageCount_);
}

int CPop3Connection::ReadListing(int messageCount, std::string& reply) {
  std::size_t count = static_cast<std::size_t>(std::max(messageCount, 0));
  std::size_t first = std::min(count * kListBytesPerMessage + kListExtra, kMaxFirstBuffer);
  return ReadReply(reply, first, "\r\n.\r\n", kLineGrowth);
}

int CPop3Connection::ListSizes() {
  sizesRead_ = ListAfterStat("LIST\r\n", &CPop3Connection::ReadListReply);
  return sizesRead_;
}

int CPop3Connection::ReadListReply(int messageCount) {
  std::string reply;
  if (!ReadListing(messageCount, reply)) return 0;
  const std::size_t count = static_cast<std::size_t>(std::max(messageCount, 0));
  sizes_.clear();
  // Each line names its message: a list that leaves one out shifts nothing.
  ForEachListedLine(reply, [&](std::size_t number, std::string_view sizeText) {
    if (number > count) return;
    char* stop = nullptr;
    std::string text(sizeText);
    unsigned long long size = std::strtoull(text.c_str(), &stop, 10);
    if (stop == text.c_str() || *stop != 0 || size > UINT32_MAX) return;
    sizes_[number] = static_cast<std::uint32_t>(size);
  });
  return 1;
}

int CPop3Connection::ListUids() {
  idsRead_ = ListAfterStat("UIDL\r\n", &CPop3Connection::ReadUidlReply);
  return idsRead_;
}

int CPop3Connection::ReadUidlReply(int messageCount) {
  std::string reply;
  if (!ReadListing(messageCount, reply)) return 0;
  const std::size_t count = static_cast<std::size_t>(std::max(messageCount, 0));
  ids_.clear();
  idBytes_.clear();
  // An id is the rest of its line, as the server wrote it: two ids that
  // differ only after a blank are two ids. A number listed twice has no id
  // that can be trusted.
  std::set<std::size_t> listedTwice;
  ForEachUidLine(reply, [&](std::size_t number, std::string_view id) {
    if (number > count) return;
    if (!idBytes_.emplace(number, id).second) listedTwice.insert(number);
  });
  for (std::size_t number : listedTwice) idBytes_.erase(number);
  for (const auto& [number, id] : idBytes_) ids_[number] = FromAnsi(id);
  return 1;
}

int CPop3Connection::GetMessageSize(int number, std::uint32_t& size) {
  if (!sizesRead_ && !ListSizes()) return 0;
  auto listed = number < 1 ? sizes_.end() : sizes_.find(static_cast<std::size_t>(number));
  if (listed == sizes_.end()) {
    socket_.SetLastError(EINVAL);
    return 0;
  }
  size = listed->second;
  return 1;
}

int CPop3Connection::GetMessageUid(int number, std::wstring& id) {
  if (!idsRead_ && !ListUids()) return 0;
  auto listed = number < 1 ? ids_.end() : ids_.find(static_cast<std::size_t>(number));
  if (listed == ids_.end() || listed->second.empty()) {
    socket_.SetLastError(EINVAL);
    return 0;
  }
  id = listed->second;
  return 1;
}

bool CPop3Connection::GetMessageUidBytes(int number, std::string& id) {
  if (!idsRead_ && !ListUids()) return false;
  auto listed = number < 1 ? idBytes_.end() : idBytes_.find(static_cast<std::size_t>(number));
  if (listed == idBytes_.end() || listed->second.empty()) {
    socket_.SetLastError(EINVAL);
    return false;
  }
  id = listed->second;
  return true;
}

// ---------------------------------------------------------------------------
// Messages

int CPop3Connection::RetrieveMessage(int number, CPop3Mail& mail) { return RetrieveText("RETR", number, mail); }

int CPop3Connection::RetrieveHeader(int number, CPop3Mail& mail) { return RetrieveText("TOP", number, mail); }

int CPop3Connection::RetrieveText(const char* verb, int number, CPop3Mail& mail) {
  // The listed size only sizes the first buffer: a message of the count
  // that the list left out, or listed with a size that cannot be read, is
  // retrieved all the same. A number past the count is no message; a
  // session lost, or a count refused, while listing gives up.
  std::uint32_t size = 0;
  int messageSize = kSizeNotListed;
  if (GetMessageSize(number, size)) {
    messageSize = static_cast<int>(std::min<std::uint32_t>(size, INT32_MAX));
  } else if ((LastError() != EINVAL && LastError() != EPROTONOSUPPORT) || !statDone_) {
    // Lost, or the count itself was refused: its reason stands.
    return 0;
  } else if (number < 1 || number > messageCount_) {
    socket_.SetLastError(EINVAL);
    return 0;
  }
  std::string command = std::string(verb) + " " + std::to_string(number);
  if (std::strcmp(verb, "TOP") == 0) command += " 0";
  if (!SendCommand(command + "\r\n")) return 0;
  return ReadMessageReply(mail, messageSize);
}

int CPop3Connection::ReadMessageReply(CPop3Mail& mail, int messageSize) {
  std::string reply;
  std::size_t first = std::min(static_cast<std::size_t>(std::max(messageSize, 0)) + kMessageExtra, kMaxFirstBuffer);
  if (messageSize == kSizeNotListed) first = kMessageGrowth;
  if (!ReadReply(reply, first, "\r\n.\r\n", kMessageGrowth)) return 0;

  // The server doubled the "." that began a line of the message.
  const std::string_view message = std::string_view(reply).substr(SkipLine(reply));
  // The reply reader took the end mark with the line break before it, and
  // that line break ends the message's last line: it is put back, so the
  // message is kept byte for byte as the server served it. A reply of the
  // status line alone holds an empty message.
  const bool hasLines = reply.find('\n') != std::string::npos;
  char* text = new (std::nothrow) char[message.size() + 3];
  if (!text) return Fail({}, ENOMEM);
  std::size_t length = 0;
  bool lineStart = true;
  for (char c : message) {
    if (!(lineStart && c == '.')) text[length++] = c;
    lineStart = c == '\n';
  }
  if (hasLines) {
    text[length++] = '\r';
    text[length++] = '\n';
  }
  text[length] = 0;
  // Without a listed size, the message's is what came.
  mail.SetText(
      text,
      messageSize == kSizeNotListed ? static_cast<std::int32_t>(std::min<std::size_t>(length, INT32_MAX)) : messageSize,
      length);
  return 1;
}

int CPop3Connection::DeleteMessage(int number) {
  if (!sizesRead_ && !ListSizes()) return 0;
  return Command("DELE " + std::to_string(number) + "\r\n");
}

int CPop3Connection::ResetSession() { return Command("RSET\r\n"); }

int CPop3Connection::SendNoop() { return Command("NOOP\r\n"); }
