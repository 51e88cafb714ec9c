#pragma once
// The places outside the program's own folders where the receive and
// filtering jobs would create, write, move or delete files because a project
// names them, and the user's word on them.
//
// A project file may come from someone else, and its folders and output
// paths are then someone else's choice. The program's data root, its temp
// root and the project file's own folder are the program's to write in. Any
// other place that the project named when it was opened needs the user's
// word before a job writes there; places the user set in this session, and
// those of projects the user saved on this machine (kept in a per-user
// record), need none.
#include <filesystem>
#include <string>
#include <vector>

class CProjectSettings;

namespace vellamora {

// Absolute, with "." and ".." folded and the links of its existing part
// followed: where a write to the path would really land.
std::filesystem::path ResolvedPlace(const std::filesystem::path& path);

// Whether the place, once resolved, is the root or lies below it (the root
// resolved too).
bool LiesWithin(const std::filesystem::path& place, const std::filesystem::path& root);

// The program's data root, its temp root and, for a project with a file, that
// file's folder.
std::vector<std::filesystem::path> OwnWriteRoots(const std::wstring& projectPath);
bool LiesInOwnRoots(const std::filesystem::path& place, const std::wstring& projectPath);

enum class WriteJob { kReceive, kFilter };

// The places the job would write in with these settings, as the settings name
// them (absolute, lexically normal): the receive folder for receiving; for
// filtering the filtered and receive folders, and, when those outputs are on,
// the folder of the output file pattern, the built table's file and the
// database file of a file data source (a file kind, or a database named by a
// path). Empty settings (the program's own
// folders) name none.
std::vector<std::filesystem::path> JobWritePlaces(const CProjectSettings& settings, WriteJob job);
// Every place the settings name, whichever outputs are on.
std::vector<std::filesystem::path> NamedWritePlaces(const CProjectSettings& settings);

class PlaceConsent {
 public:
  // A project made in this session: nothing waits for a word.
  PlaceConsent() = default;
  // A project opened from its file: the places it named, except those in the
  // user's record.
  static PlaceConsent ForOpenedProject(const CProjectSettings& settings, const std::wstring& projectPath,
                                       const std::vector<std::filesystem::path>& recorded);

  // Those of the places that still need the user's word: named by the file
  // as opened, not confirmed since, and outside the own folders now (a link
  // is judged by where it leads when the job asks).
  std::vector<std::filesystem::path> Unconfirmed(const std::vector<std::filesystem::path>& places,
                                                 const std::wstring& projectPath) const;
  // The user's yes: these places need no word while the project is open.
  void Confirm(const std::vector<std::filesystem::path>& places);

  // The outside places of the settings that the user owns (set in this
  // session or confirmed): what a save of the project adds to the record.
  std::vector<std::filesystem::path> OwnedOutsidePlaces(const CProjectSettings& settings,
                                                        const std::wstring& projectPath) const;

 private:
  std::vector<std::filesystem::path> waiting_;
};

// What a job asks when it starts: true when no place it would write in waits
// for the user's word; otherwise those places go to the diagnostic log and the
// job must not start.
bool PlacesConfirmed(const PlaceConsent& consent, const CProjectSettings& settings, WriteJob job,
                     const std::wstring& projectPath);

// The user's record of outside places of projects saved on this machine: a
// private file in the configuration folder, one project file and one of its
// places a line. A place is trusted only for the project it was saved with.
std::filesystem::path PlaceRecordPath();
std::vector<std::filesystem::path> ReadRecordedPlaces(const std::wstring& projectPath);
// Adds the project's places not yet in the record; false when the record could not be written.
bool RecordPlaces(const std::wstring& projectPath, const std::vector<std::filesystem::path>& places);

}  // namespace vellamora
