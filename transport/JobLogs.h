#pragma once
// The job log files: four numbered series ("send", "unsend", "check",
// "uncheck" N ".log") in the logs folder, kept within the limits of the
// options; the copies of virtual sending; random names for stored mail.
#include <cstdint>
#include <filesystem>
#include <string>

class JobReport;
class OptionsData;

// The option LogsFolder, else the data folder's "Logs"; made when missing.
std::filesystem::path JobLogsFolder(const OptionsData& options);

// Writes the done list (and, when there is a failure or a last error, the
// failed list) of the send series (sendSeries) or the receive series. The
// first writing of a report takes the first free number of each series; later
// writings of the same report replace those files, so a running job keeps one
// file per series. A file that cannot be written shows the writer's box.
void WriteJobLogs(bool sendSeries, JobReport& report, const OptionsData& options);

// Keeps the logs folder within MaxLogInMegs and MaxLogInFiles (0 switches a
// limit off); the process's JobLogUpkeep decides whether it is time.
void MaintainJobLogs(const OptionsData& options);

// The work of the upkeep on one folder. A series counts its files from 1 up
// to the first missing number. When the total size or number is above its
// limit, the oldest files go, shared among the series in proportion to the
// number of files each has, until both limits hold; every series is then
// numbered from 1 again, in its order.
void TrimJobLogs(const std::filesystem::path& folder, std::int32_t maxMegs, std::int32_t maxFiles);

// Writes the copy of one row's message under virtual sending: the data
// folder's "Mail/Send/<row>.txt", in the ANSI code page. 1, or 0 after the
// writer's box.
std::int32_t SaveSentMessageCopy(std::int32_t row, const std::wstring& text);

// n characters from "0"-"9" and "a"-"z", drawn at random, in a new[] buffer
// with two spare zero bytes.
char* RandomAlnumName(std::int32_t n);
