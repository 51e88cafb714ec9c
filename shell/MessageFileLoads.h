#pragma once
// A file loaded as the message (Add message, F11, and the wizard's message):
// the editor takes the file's text as one step of its history, and the
// project takes the file as its message's source. Undo of that step gives
// back the text and the kind and source of the message before it; Redo takes
// the file's again.
#include <cstdint>
#include <string>
#include <vector>

class CProject;

namespace vellamora {

class ExtEditor;
struct UndoAction;

class MessageFileLoads {
 public:
  // The text (read from the file at the path, an HTML page when html) in
  // place of the editor's, and the project's message from that file.
  void Load(CProject& project, ExtEditor& editor, const std::wstring& text, const std::wstring& path, bool html);
  // After the editor undid or redid the action: a load's step takes the
  // project's message source with it; any other step leaves it.
  void Undone(CProject& project, const UndoAction& action) const;
  void Redone(CProject& project, const UndoAction& action) const;

 private:
  struct Source {
    std::int32_t type = 0;
    std::wstring htmlSourceFile;
    std::int32_t asLoaded = 0;
  };
  struct Step {
    std::uint64_t mark = 0;
    Source before, after;
  };
  const Step* StepOf(const UndoAction& action) const;

  std::vector<Step> steps_;
  std::uint64_t nextMark_ = 1;
};

}  // namespace vellamora
