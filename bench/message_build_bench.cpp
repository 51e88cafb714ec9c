// One personalised message built into the bytes that go after DATA, 10,000
// times, one recipient row each: a 30 KB HTML page with fields filled for the
// row, one inline picture and two attached files. The program builds it as
// the send job does (pictures packed, fields filled, text converted to the
// send charset, header, quoted-printable text, Base64 files); GMime 3 builds
// the same structure from the same parts (the page with its picture already
// referenced by Content-Id, its fields replaced by the row's cells) and
// writes it with CR LF line ends through its SMTP data filter. Prints the
// time per message of each and their ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/AnsiText.h"
#include "foundation/TextBuffers.h"
#include "message/CMailMessage.h"
#include "message/TemplateFields.h"
#include "platform/CodePageConversion.h"
#include "platform/Utf8.h"
#include "project/CProject.h"
#include "transport/CSmtp.h"
#include "transport/MailJob.h"

#ifdef VELLAMORA_BENCH_GMIME
#include <gmime/gmime.h>
#endif

namespace {

namespace fs = std::filesystem;

// Also the number of recipient rows. It must stay a multiple of the turn length in the benchmark,
// which builds whole turns: 10,000 rows make ten turns of 1,000.
constexpr int kMessages = 10000;
// Counted in UTF-8 bytes, where a Cyrillic letter takes two, and not in wide characters.
constexpr std::size_t kTemplateBytes = 30 * 1024;

// The order matters: both builders read column 0 as the recipient's name and column 1 as the
// address, and MakeParts lists its cells in the same order.
const std::vector<std::wstring> kColumns = {L"Name", L"EMail", L"City", L"Company", L"Discount"};

// The parts both builders start from, and the recipient table.
struct Parts {
  // A temporary folder that holds the files below; main removes it after the benchmark.
  fs::path folder;
  fs::path page;  // docs/message.htm, the folder the picture is named relative to
  fs::path picture;
  std::vector<fs::path> attachments;
  std::wstring html;  // the template as the project holds it
  std::wstring subject;
  std::string packedUtf8;  // the template with the picture as "cid:", for GMime
  CProject project;
  // Holds a pointer to the project member above, so a filled Parts must stay where it is and not
  // be copied or moved.
  MailJob job;
};

// A fixed seed gives the same bytes in every run, so the work stays comparable. The magic counts
// towards the size: a file of 12 * 1024 bytes includes its opening bytes.
void WriteRandomFile(const fs::path& path, std::size_t size, unsigned seed, const std::string& magic) {
  std::mt19937 random(seed);
  std::string bytes = magic;
  while (bytes.size() < size) bytes.push_back(static_cast<char>(random() & 0xFF));
  std::ofstream(path, std::ios::binary) << bytes;
}

Parts& TheParts() {
  // Created empty on the first call. MakeParts has to fill it before a builder uses it.
  static Parts parts;
  return parts;
}

void MakeParts(Parts& parts) {
  // A writable array, because mkdtemp puts the generated name in place of the six X characters.
  char pattern[] = "/tmp/vellamora-message-bench-XXXXXX";
  parts.folder = ::mkdtemp(pattern);
  fs::create_directories(parts.folder / "docs");
  parts.page = parts.folder / "docs" / "message.htm";
  parts.picture = parts.folder / "docs" / "logo.png";
  WriteRandomFile(parts.picture, 12 * 1024, 1, "\x89PNG\r\n\x1a\n");
  parts.attachments = {parts.folder / "price-list.pdf", parts.folder / "contract.docx"};
  WriteRandomFile(parts.attachments[0], 60 * 1024, 2, "%PDF-1.4\n");
  WriteRandomFile(parts.attachments[1], 25 * 1024, 3, "PK\x03\x04");

  std::wstring page =
      L"<html><head><meta charset=\"utf-8\"><title>Новости</title></head><body>\r\n"
      L"<img src=\"logo.png\" alt=\"logo\">\r\n<h1>Здравствуйте, {%!Name%}!</h1>\r\n";
  int paragraph = 0;
  // Paragraphs are added until the page reaches 30,720 - 200 = 30,520 bytes. The last one may
  // carry it past that mark, and the closing line comes on top.
  while (vellamora::WideToUtf8(page).size() < kTemplateBytes - 200) {
    page +=
        L"<p>Для компании {%!Company%} в городе {%!City%} действует скидка {%!Discount%}% на заказы "
        L"этого месяца. Paragraph " +
        std::to_wstring(++paragraph) +
        L": prices, delivery terms and the new catalogue are attached; reply to this letter "
        L"with questions.</p>\r\n";
  }
  page += L"<p>С уважением, отдел продаж.</p></body></html>\r\n";
  parts.html = page;
  parts.subject = L"Предложение для {%!Company%}, {%!Name%}";
  // The page on disk keeps the plain file name of the picture. The program's builder packs from
  // this form, while GMime gets the one made below.
  std::ofstream(parts.page, std::ios::binary) << vellamora::WideToUtf8(page);

  std::wstring packed = page;
  const std::wstring source = L"src=\"logo.png\"";
  // The search finds its text because the opening of the page contains it. The new reference has
  // to equal the Content-Id that FilePart takes from the file name, "logo.png".
  packed.replace(packed.find(source), source.size(), L"src=\"cid:logo.png\"");
  parts.packedUtf8 = vellamora::WideToUtf8(packed);

  auto& settings = *parts.project.SettingsRecord;
  settings.Name = L"Отдел продаж";
  settings.EMail = L"sales@example.test";
  settings.MessageType = 1;
  parts.project.Subject = parts.subject;
  parts.project.MessageText = parts.html;
  parts.project.MessageFile = vellamora::Utf8ToWide(parts.page.string());
  for (const auto& path : parts.attachments) parts.project.Files.push_back(vellamora::Utf8ToWide(path.string()));
  for (const auto& column : kColumns) parts.project.Recipients.AddColumn(column);
  for (int row = 0; row < kMessages; ++row) {
    parts.project.Recipients.AddRow(-1);
    // The remainders make values repeat at different intervals. Row 100 gets city 100 % 97 = 3,
    // company 100 % 13 = 9 and discount 5 + 100 % 20 = 5.
    const std::wstring cells[] = {L"Получатель " + std::to_wstring(row),
                                  L"user" + std::to_wstring(row) + L"@example.test",
                                  L"Город " + std::to_wstring(row % 97),
                                  L"ООО «Ромашка-" + std::to_wstring(row % 13) + L"»", std::to_wstring(5 + row % 20)};
    for (int column = 0; column < static_cast<int>(kColumns.size()); ++column)
      parts.project.Recipients.SetCellText(row, column, vellamora::CopyToTextBuffer<wchar_t>(cells[column]));
  }
  // The field functions reach the recipient table and the column names through the job, so both
  // are set before the first message is built.
  parts.job.project = &parts.project;
  parts.job.columnNames = kColumns;
}

// Reads through the same call as the program's builder, so both sides fill in the same data; only
// the conversion to UTF-8 is added.
std::string Cell(const Parts& parts, int row, int column) {
  return vellamora::WideToUtf8(GetRecipientCell(parts.job, row, column));
}

// The program's way, step by step as the send job sets up one row and sends it.
class ProgramBuilder {
 public:
  // Sets what is the same for every recipient, once and outside the measured time. Build sets what
  // changes with the row.
  explicit ProgramBuilder(Parts& parts) : parts_(parts) {
    smtp_.SetSenderName(vellamora::WideToAnsiText(parts.project.SettingsRecord->Name));
    smtp_.SetSenderMail("sales@example.test");
    smtp_.SetReplyTo("sales@example.test");
    smtp_.SetXMailer("Vellamora 1.0.0.0");
    smtp_.SetMailerFlag(true);
    smtp_.SetXPriority(3);
  }

  void Build(int row, std::string& out) {
    // The same smtp_ object serves all rows, so the recipient and attachments of the row before
    // have to go first. The list of paths is emptied by a call of its own.
    smtp_.ClearAll();
    smtp_.AttachmentPaths().clear();
    for (const auto& file : parts_.project.Files) {
      const std::string path = vellamora::WideToAnsiText(file);
      smtp_.AddAttachment(path);
      // Each AddAttachment is paired with one path, here and in the loop over the pictures, so
      // that the two lists stay in step.
      smtp_.AttachmentPaths().push_back(path);
    }
    // The address comes first and the name second, the reverse of GMime's add_mailbox. The
    // temporary strings live until the call returns, so the pointers into them hold that long.
    smtp_.AddRecipient(vellamora::WideToAnsiText(GetRecipientCell(parts_.job, row, 1)).c_str(),
                       vellamora::WideToAnsiText(GetRecipientCell(parts_.job, row, 0)).c_str());
    packing_.HtmlFilePath = parts_.project.MessageFile;
    // Packing comes before the fields are filled, and it supplies both the picture list and the
    // PackedHtml read below. It is repeated for every row, so its cost is part of the program's
    // time.
    packing_.PackHtmlResources(parts_.project.MessageText, 1, parts_.project.MessageFile);
    for (const auto& part : packing_.InlineResources()) {
      // A picture is added under its Content-Id, with the real path only in the second list. For
      // the attached files above, both entries are the path.
      smtp_.AddAttachment(vellamora::WideToAnsiText(part.contentId));
      smtp_.AttachmentPaths().push_back(vellamora::WideToAnsiText(part.path));
    }
    const std::wstring body = ExpandTemplateFields(parts_.job, packing_.PackedHtml, row);
    // Reset only after the loop and the field expansion have taken what they need, so that
    // pictures do not pile up from row to row.
    packing_.ResetResourceLists();
    smtp_.SetSubject(vellamora::WideToAnsiText(ExpandTemplateFields(parts_.job, parts_.project.Subject, row)));
    smtp_.SetHtml(true);
    smtp_.SetCharSet("utf-8");
    bytes_.clear();
    // 65001 is the code page number of UTF-8 and must agree with the charset announced above. The
    // buffer is a member, so its storage can be used again for the next row.
    vellamora::WideToCodePage(body, 65001, bytes_);
    smtp_.SetMessageBody(bytes_);
    smtp_.BuildMessageData(out);
  }

 private:
  Parts& parts_;
  CSmtp smtp_;
  CMailMessage packing_;
  std::string bytes_;
};

#ifdef VELLAMORA_BENCH_GMIME
// The page's fields replaced by the row's cells (read once a row), in one pass.
std::string FillFields(const Parts& parts, const std::string& text, int row) {
  // The column names are converted once, on the first call, as they are the same for every row.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> utf8;
    for (const auto& column : kColumns) utf8.push_back(vellamora::WideToUtf8(column));
    return utf8;
  }();
  // All cells are fetched before the scan, so a field that occurs in many paragraphs costs only an
  // append each time.
  std::vector<std::string> cells;
  for (std::size_t column = 0; column < names.size(); ++column)
    cells.push_back(Cell(parts, row, static_cast<int>(column)));
  std::string filled;
  filled.reserve(text.size() + 1024);
  std::size_t at = 0;
  for (;;) {
    const std::size_t open = text.find("{%!", at);
    // With no further opening mark, close becomes npos as well and the loop ends. An opening mark
    // without an end stops it too, and the rest is copied as it stands.
    const std::size_t close = open == std::string::npos ? open : text.find("%}", open);
    if (close == std::string::npos) break;
    filled.append(text, at, open - at);
    // Skips the three characters of "{%!". For "{%!City%}" at position 10, close is 17 and the
    // name has 17 - 10 - 3 = 4 characters.
    const std::string_view name(text.data() + open + 3, close - open - 3);
    for (std::size_t column = 0; column < names.size(); ++column)
      if (names[column] == name) filled += cells[column];
    // Passes over just the two closing characters. In "{%!Discount%}%" the last percent sign is
    // therefore kept as text.
    at = close + 2;
  }
  filled.append(text, at, std::string::npos);
  return filled;
}

GMimePart* FilePart(const fs::path& path, const char* type, const char* subtype) {
  GMimePart* part = g_mime_part_new_with_type(type, subtype);
  const std::string name = path.filename().string();
  g_mime_part_set_filename(part, name.c_str());
  g_mime_object_set_disposition(GMIME_OBJECT(part), "inline");
  // The file name serves as Content-Id, which is what "cid:logo.png" in the packed page points to.
  g_mime_object_set_content_id(GMIME_OBJECT(part), name.c_str());
  GMimeStream* stream = g_mime_stream_fs_open(path.c_str(), O_RDONLY, 0, nullptr);
  // The default encoding says that the stream holds the raw file. The Base64 set on the part below
  // is what the writer applies on output.
  GMimeDataWrapper* content = g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT);
  g_mime_part_set_content(part, content);
  g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
  // The part holds its own reference to the content, and the content one to the stream, so the
  // local ones can be given up. The caller owns the returned part.
  g_object_unref(content);
  g_object_unref(stream);
  return part;
}

class GMimeBuilder {
 public:
  // The subject template is converted once here; only its fields are filled for each row. The DOS
  // newline format gives the CR LF line ends that mail needs.
  explicit GMimeBuilder(Parts& parts) : parts_(parts), subject_(vellamora::WideToUtf8(parts.subject)) {
    options_ = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(options_, GMIME_NEWLINE_FORMAT_DOS);
  }
  ~GMimeBuilder() { g_mime_format_options_free(options_); }

  // Makes a new message for every row. After each object is added to its container the local
  // reference is dropped, so releasing the message at the end frees the whole tree.
  void Build(int row, std::string& out) {
    GMimeMessage* message = g_mime_message_new(TRUE);
    g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_FROM, "Отдел продаж", "sales@example.test");
    g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_REPLY_TO, nullptr, "sales@example.test");
    g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_TO, Cell(parts_, row, 0).c_str(),
                               Cell(parts_, row, 1).c_str());
    g_mime_message_set_subject(message, FillFields(parts_, subject_, row).c_str(), "utf-8");
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(message, now);
    g_date_time_unref(now);
    // The same values that ProgramBuilder gives its smtp_ object, so that both messages carry a
    // comparable header.
    g_mime_object_set_header(GMIME_OBJECT(message), "X-Mailer", "Vellamora 1.0.0.0", nullptr);
    g_mime_object_set_header(GMIME_OBJECT(message), "X-Priority", "3 (Normal)", nullptr);

    GMimeTextPart* html = g_mime_text_part_new_with_subtype("html");
    // Starts from the page that already refers to the picture by "cid:", so GMime's time includes
    // no packing.
    const std::string text = FillFields(parts_, parts_.packedUtf8, row);
    g_mime_text_part_set_text(html, text.c_str());
    g_mime_part_set_content_encoding(GMIME_PART(html), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    // A multipart with the HTML as its single child, placed inside the mixed one. Structure
    // compares this nesting with the program's message.
    GMimeMultipart* alternative = g_mime_multipart_new_with_subtype("alternative");
    g_mime_multipart_add(alternative, GMIME_OBJECT(html));
    g_object_unref(html);

    GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
    g_mime_multipart_add(mixed, GMIME_OBJECT(alternative));
    g_object_unref(alternative);
    // The picture comes after the attached files, in the order in which ProgramBuilder adds them.
    const std::pair<const fs::path*, std::pair<const char*, const char*>> files[] = {
        {&parts_.attachments[0], {"application", "octet-stream"}},
        {&parts_.attachments[1], {"application", "octet-stream"}},
        {&parts_.picture, {"image", "png"}}};
    for (const auto& [path, type] : files) {
      GMimePart* part = FilePart(*path, type.first, type.second);
      g_mime_multipart_add(mixed, GMIME_OBJECT(part));
      g_object_unref(part);
    }
    g_mime_message_set_mime_part(message, GMIME_OBJECT(mixed));
    g_object_unref(mixed);

    GMimeStream* memory = g_mime_stream_mem_new();
    // Output runs from the message through the filter stream into memory. The filter doubles a dot
    // at the start of a line, as SMTP requires within DATA.
    GMimeStream* data = g_mime_stream_filter_new(memory);
    GMimeFilter* dots = g_mime_filter_smtp_data_new();
    g_mime_stream_filter_add(GMIME_STREAM_FILTER(data), dots);
    g_object_unref(dots);
    g_mime_object_write_to_stream(GMIME_OBJECT(message), options_, data);
    // Pushes out what the filter stream may still hold; the byte array is complete only after
    // this.
    g_mime_stream_flush(data);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory));
    // The array belongs to the memory stream, so it is copied before that stream is released.
    out.assign(reinterpret_cast<const char*>(bytes->data), bytes->len);
    g_object_unref(data);
    g_object_unref(memory);
    g_object_unref(message);
  }

 private:
  Parts& parts_;
  std::string subject_;
  GMimeFormatOptions* options_;
};

// The parts of a message as GMime reads it back: the check that both
// builders made the same structure.
std::string Structure(const std::string& data) {
  GMimeStream* stream = g_mime_stream_mem_new_with_buffer(data.data(), data.size());
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
  std::string structure;
  // Data that GMime cannot parse as a message gives an empty structure.
  if (message) {
    GMimeObject* top = g_mime_message_get_mime_part(message);
    // An explicit stack in place of recursion. The objects on it are borrowed from the message,
    // which is released only after the walk.
    std::vector<std::pair<GMimeObject*, int>> pending{{top, 0}};
    while (!pending.empty()) {
      auto [object, depth] = pending.back();
      pending.pop_back();
      char* type = g_mime_content_type_get_mime_type(g_mime_object_get_content_type(object));
      structure += std::string(static_cast<std::size_t>(depth) * 2, ' ') + type + "\n";
      g_free(type);
      if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        // Children are pushed last to first, so the first one is popped next and the lines follow
        // the order in the message: multipart/mixed, then multipart/alternative indented by two
        // spaces, then text/html by four.
        for (int i = g_mime_multipart_get_count(multipart) - 1; i >= 0; --i)
          pending.push_back({g_mime_multipart_get_part(multipart, i), depth + 1});
      }
    }
    g_object_unref(message);
  }
  g_object_unref(parser);
  g_object_unref(stream);
  return structure;
}
#endif

// A digest of a message without its Date line, so that runs at different
// times (and the program before and after a change) can be compared.
std::uint64_t DigestWithoutDate(const std::string& message) {
  std::string_view text(message);
  // Takes the first "Date: " in the text. Without one, the whole message goes into the digest.
  const auto date = text.find("Date: ");
  const auto end = date == std::string_view::npos ? date : text.find("\r\n", date);
  std::uint64_t hash = 1469598103934665603ull;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (date != std::string_view::npos && i >= date && i < end) continue;
    // The unsigned cast keeps bytes above 127 from being sign-extended over the upper bits. The
    // product wraps at 64 bits, and since each step builds on the last, the order of the bytes
    // counts.
    hash = (hash ^ static_cast<unsigned char>(text[i])) * 1099511628211ull;
  }
  return hash;
}

// Processor time of the calling thread alone; waiting for the disk or for other processes is left
// out. Only the difference between two readings has a meaning.
double ThreadCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Builds the rows in turns of a thousand, the program's turn and then GMime's,
// so that what else runs on the machine weighs on both alike; each side's
// own processor time is counted.
void BM_MessagesBesideGMime(benchmark::State& state) {
  Parts& parts = TheParts();
  // The builders are made before the loop, so their setup is not in the counted time.
  ProgramBuilder program(parts);
#ifdef VELLAMORA_BENCH_GMIME
  GMimeBuilder gmime(parts);
#endif
  constexpr int kTurn = 1000;
  std::string out;
  double programSeconds = 0, gmimeSeconds = 0;
  for (auto _ : state) {
    // Rows 0 to 999 are built by the program and then by GMime, then 1000 to 1999 by both, and so
    // on.
    for (int first = 0; first < kMessages; first += kTurn) {
      double started = ThreadCpuSeconds();
      for (int row = first; row < first + kTurn; ++row) {
        program.Build(row, out);
        // Makes the result count as used, so the compiler cannot drop the work.
        benchmark::DoNotOptimize(out.data());
      }
      programSeconds += ThreadCpuSeconds() - started;
#ifdef VELLAMORA_BENCH_GMIME
      started = ThreadCpuSeconds();
      for (int row = first; row < first + kTurn; ++row) {
        gmime.Build(row, out);
        benchmark::DoNotOptimize(out.data());
      }
      gmimeSeconds += ThreadCpuSeconds() - started;
#endif
    }
  }
  const double messages = static_cast<double>(state.iterations()) * kMessages;
  // Microseconds per message: 2.5 s of processor time over 10,000 messages give 250.
  state.counters["program_us"] = programSeconds * 1e6 / messages;
  // Without GMime the sum stays 0 and the two counters are not set. That is why main asks whether
  // they are there before it prints them.
  if (gmimeSeconds > 0) {
    state.counters["gmime_us"] = gmimeSeconds * 1e6 / messages;
    state.counters["gmime_to_program"] = gmimeSeconds / programSeconds;
  }
}
// One iteration already builds all rows, so the library need not search for a count. Real time is
// what its own table shows; the counters carry the processor time.
BENCHMARK(BM_MessagesBesideGMime)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Prints as usual and keeps the counters of the run.
class CounterReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      for (const auto& [name, counter] : run.counters) counters[name] = counter.value;
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> counters;
};

}  // namespace

int main(int argc, char** argv) {
#ifdef VELLAMORA_BENCH_GMIME
  g_mime_init();
#endif
  // Has to come before the first builder, since the constructors and Build read the parts.
  MakeParts(TheParts());
  {
    ProgramBuilder builder(TheParts());
    std::string ours;
    // Row 0 is built once by each side before the benchmark, to print the sizes and compare the
    // structures. This also moves one-time work, such as converting the column names in
    // FillFields, out of the measured time.
    builder.Build(0, ours);
    std::size_t fields = 0;
    // Counts each "{%" in the template, going on two characters after the last hit.
    for (auto at = TheParts().html.find(L"{%"); at != std::wstring::npos; at = TheParts().html.find(L"{%", at + 2))
      ++fields;
    std::printf("template of %zu bytes with %zu fields; message of row 0: %zu bytes (program, digest %016llx)",
                vellamora::WideToUtf8(TheParts().html).size(), fields, ours.size(),
                static_cast<unsigned long long>(DigestWithoutDate(ours)));
#ifdef VELLAMORA_BENCH_GMIME
    GMimeBuilder gmime(TheParts());
    std::string theirs;
    gmime.Build(0, theirs);
    std::printf(", %zu bytes (GMime)\n", theirs.size());
    const std::string ourStructure = Structure(ours);
    const std::string theirStructure = Structure(theirs);
    std::printf("structure:\n%s", ourStructure.c_str());
    // A difference is reported but does not stop the run or change the exit code.
    if (ourStructure != theirStructure) std::printf("GMime's structure differs:\n%s", theirStructure.c_str());
#else
    std::printf("\n");
#endif
  }
  benchmark::Initialize(&argc, argv);
  CounterReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const auto& counters = reporter.counters;
  // The counter is missing when the command line filters the benchmark out, and at() would throw
  // then.
  if (counters.count("program_us")) std::printf("program: %.1f us a message\n", counters.at("program_us"));
  if (counters.count("gmime_us")) {
    std::printf("GMime 3: %.1f us a message\n", counters.at("gmime_us"));
    std::printf("ratio GMime time / program time: %.2f (above 1: the program is faster)\n",
                counters.at("gmime_to_program"));
  }

  std::error_code ignored;
  // Only after the benchmark, because every GMime message reads its files from this folder again.
  // With the error code a failed removal is ignored and throws nothing.
  fs::remove_all(TheParts().folder, ignored);
  benchmark::Shutdown();
#ifdef VELLAMORA_BENCH_GMIME
  g_mime_shutdown();
#endif
  return 0;
}
