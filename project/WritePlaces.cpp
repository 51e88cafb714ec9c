#include "project/WritePlaces.h"

#include <algorithm>
#include <fstream>

#include "foundation/AnsiText.h"
#include "foundation/ErrorLogFile.h"
#include "foundation/Files.h"
#include "foundation/Services.h"
#include "project/CProjectSettings.h"
#include "project/DbConnectionSettings.h"
#include "project/PrivateFile.h"
#include "project/RuleSet.h"
#include "project/TableBuildSettings.h"

namespace fs = std::filesystem;

namespace vellamora {
namespace {

fs::path WithoutTrailingSeparator(fs::path path) {
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

fs::path NamedPlace(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  return WithoutTrailingSeparator((error ? path : absolute).lexically_normal());
}

bool Contains(const std::vector<fs::path>& places, const fs::path& place) {
  return std::find(places.begin(), places.end(), place) != places.end();
}

void AddNamed(std::vector<fs::path>& places, const fs::path& path) {
  if (path.empty()) return;
  const fs::path place = NamedPlace(path);
  if (!Contains(places, place)) places.push_back(place);
}

void AddNamed(std::vector<fs::path>& places, const std::wstring& text) {
  if (!text.empty()) AddNamed(places, OsPathFromWide(text.c_str()));
}

// The folder the files of an output pattern go to (and old ones are deleted from).
std::wstring PatternFolder(const std::wstring& pattern) {
  if (pattern.empty()) return {};
  const std::size_t slash = pattern.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring(L".") : pattern.substr(0, slash + 1);
}

// Whether the "database" is a file or folder on this machine, which the
// filtering job's inserts write into: always for the file kinds, and for any
// kind when it is a path (a file database such as SQLite behind another kind).
bool IsFileDataSource(const DbConnectionSettings& connection) {
  if (connection.database.find(L'/') != std::wstring::npos) return true;
  switch (connection.kind) {
    case kDbAccess:
    case kDbExcel:
    case kDbText:
    case kDbDBase:
    case kDbFoxPro: return true;
    default: return false;
  }
}

struct OutputsOn {
  bool files, table, database;
};

std::vector<fs::path> Places(const CProjectSettings& s, bool receiveOnly, OutputsOn on) {
  std::vector<fs::path> places;
  AddNamed(places, s.ReceiveMailFolder);
  if (receiveOnly) return places;
  AddNamed(places, s.FilteredMailFolder);
  if (on.files && s.CreateFilesRules) AddNamed(places, PatternFolder(s.CreateFilesRules->outputPathPattern));
  // The job names the table's file by its ANSI bytes: the place is where those lead.
  if (on.table && s.TableBuild) AddNamed(places, fs::path(WideToAnsiText(s.TableBuild->SaveToTableName)));
  if (on.database && s.DatabaseRules && IsFileDataSource(s.DatabaseRules->connection))
    AddNamed(places, s.DatabaseRules->connection.database);
  return places;
}

// A "*" stands for each mail's number, in folder names too: where such a place
// leads is known only as each file is written, so it is never taken as own.
bool HasWildcard(const fs::path& place) { return place.native().find('*') != std::string::npos; }

}  // namespace

fs::path ResolvedPlace(const fs::path& path) {
  std::error_code error;
  const fs::path named = NamedPlace(path);
  // Links are followed before ".." is folded, as the system does: "link/.." is the folder above the link's target.
  const fs::path absolute = fs::absolute(path, error);
  if (error) return named;
  const fs::path resolved = fs::weakly_canonical(absolute, error);
  return error ? named : WithoutTrailingSeparator(resolved);
}

bool LiesWithin(const fs::path& place, const fs::path& root) {
  const fs::path p = ResolvedPlace(place), r = ResolvedPlace(root);
  if (r.empty()) return false;
  auto [rootEnd, placeAt] = std::mismatch(r.begin(), r.end(), p.begin(), p.end());
  return rootEnd == r.end();
}

std::vector<fs::path> OwnWriteRoots(const std::wstring& projectPath) {
  std::vector<fs::path> roots{GetPaths().DataRoot(), GetPaths().TempRoot()};
  if (!projectPath.empty()) roots.push_back(NamedPlace(OsPathFromWide(projectPath.c_str())).parent_path());
  return roots;
}

bool LiesInOwnRoots(const fs::path& place, const std::wstring& projectPath) {
  if (HasWildcard(place)) return false;
  const std::vector<fs::path> roots = OwnWriteRoots(projectPath);
  return std::any_of(roots.begin(), roots.end(), [&](const fs::path& root) { return LiesWithin(place, root); });
}

std::vector<fs::path> JobWritePlaces(const CProjectSettings& settings, WriteJob job) {
  return Places(settings, job == WriteJob::kReceive,
                {settings.CreateFiles != 0, settings.BuildTable != 0, settings.DbCreate != 0});
}

std::vector<fs::path> NamedWritePlaces(const CProjectSettings& settings) {
  return Places(settings, false, {true, true, true});
}

PlaceConsent PlaceConsent::ForOpenedProject(const CProjectSettings& settings, const std::wstring& projectPath,
                                            const std::vector<fs::path>& recorded) {
  PlaceConsent consent;
  // Places in the own folders wait too: whether they are own is judged when a job asks.
  for (const fs::path& place : NamedWritePlaces(settings))
    if (!Contains(recorded, place)) consent.waiting_.push_back(place);
  return consent;
}

std::vector<fs::path> PlaceConsent::Unconfirmed(const std::vector<fs::path>& places,
                                                const std::wstring& projectPath) const {
  std::vector<fs::path> unconfirmed;
  // Judged again now: a link planted since the project was opened leads where it leads now.
  for (const fs::path& place : places)
    if (Contains(waiting_, place) && !LiesInOwnRoots(place, projectPath)) unconfirmed.push_back(place);
  return unconfirmed;
}

void PlaceConsent::Confirm(const std::vector<fs::path>& places) {
  std::erase_if(waiting_, [&](const fs::path& place) { return Contains(places, place); });
}

std::vector<fs::path> PlaceConsent::OwnedOutsidePlaces(const CProjectSettings& settings,
                                                       const std::wstring& projectPath) const {
  std::vector<fs::path> owned;
  for (const fs::path& place : NamedWritePlaces(settings))
    if (!Contains(waiting_, place) && !LiesInOwnRoots(place, projectPath)) owned.push_back(place);
  return owned;
}

bool PlacesConfirmed(const PlaceConsent& consent, const CProjectSettings& settings, WriteJob job,
                     const std::wstring& projectPath) {
  const std::vector<fs::path> unconfirmed = consent.Unconfirmed(JobWritePlaces(settings, job), projectPath);
  for (const fs::path& place : unconfirmed) WriteLogLine("Not started: the user has not confirmed " + place.string());
  return unconfirmed.empty();
}

fs::path PlaceRecordPath() { return GetPaths().ConfigRoot() / "confirmed-places"; }

namespace {

using RecordLine = std::pair<std::string, fs::path>;  // project file, place

std::vector<RecordLine> ReadRecord() {
  std::vector<RecordLine> lines;
  std::ifstream in(PlaceRecordPath(), std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    fs::path place = line.substr(tab + 1);
    if (place.is_absolute()) lines.emplace_back(line.substr(0, tab), std::move(place));
  }
  return lines;
}

std::string ProjectKey(const std::wstring& projectPath) {
  return projectPath.empty() ? std::string() : NamedPlace(OsPathFromWide(projectPath.c_str())).native();
}

}  // namespace

std::vector<fs::path> ReadRecordedPlaces(const std::wstring& projectPath) {
  const std::string key = ProjectKey(projectPath);
  std::vector<fs::path> places;
  if (key.empty()) return places;
  for (const auto& [project, place] : ReadRecord())
    if (project == key) places.push_back(place);
  return places;
}

bool RecordPlaces(const std::wstring& projectPath, const std::vector<fs::path>& places) {
  const std::string key = ProjectKey(projectPath);
  // A line break or a tab in a name would make a line nobody wrote.
  auto unsafe = [](const std::string& text) { return text.find_first_of("\n\t") != std::string::npos; };
  if (key.empty() || unsafe(key)) return true;
  std::vector<RecordLine> recorded = ReadRecord();
  bool added = false;
  for (const fs::path& place : places) {
    if (unsafe(place.native()) || std::find(recorded.begin(), recorded.end(), RecordLine{key, place}) != recorded.end())
      continue;
    recorded.emplace_back(key, place);
    added = true;
  }
  if (!added) return true;
  std::string text;
  for (const auto& [project, place] : recorded) text += project + "\t" + place.native() + "\n";
  std::error_code ignored;
  fs::create_directories(PlaceRecordPath().parent_path(), ignored);
  return WritePrivateFile(PlaceRecordPath(), text);
}

}  // namespace vellamora
