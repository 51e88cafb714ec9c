/*
 * Links each file load to the editor's undo history by a mark, keeping the message's type, source
 * and loaded flag from before and after it. Undone and Redone look the mark up and write one of
 * the two states back; the text itself is left to the editor.
 */
#include "shell/MessageFileLoads.h"

#include "editors/ExtEditor.h"
#include "project/CProject.h"

namespace vellamora {
namespace {

void Apply(CProject& project, std::int32_t type, const std::wstring& source, std::int32_t asLoaded) {
  project.SettingsRecord->MessageType = type;
  project.HtmlSourceFile = source;
  project.MessageAsLoaded = asLoaded;
  project.Saved = 0;
}

}  // namespace

void MessageFileLoads::Load(CProject& project, ExtEditor& editor, const std::wstring& text, const std::wstring& path,
                            bool html) {
  Step step;
  step.mark = nextMark_++;
  // Has to be read before Apply overwrites these fields, or Undo would restore the new source.
  step.before = {project.SettingsRecord->MessageType, project.HtmlSourceFile, project.MessageAsLoaded};
  step.after = {html ? 1 : 0, path, 1};
  editor.ReplaceWholeText(text, step.mark);
  project.MessageText = text;
  Apply(project, step.after.type, step.after.htmlSourceFile, step.after.asLoaded);
  // As loaded, not edited: a save takes the page in anew from its file.
  project.MessageChanged = 0;
  steps_.push_back(std::move(step));
}

const MessageFileLoads::Step* MessageFileLoads::StepOf(const UndoAction& action) const {
  // Marks given out here start at 1, so 0 belongs to no load.
  if (action.mark == 0) return nullptr;
  for (const Step& step : steps_)
    if (step.mark == action.mark) return &step;
  return nullptr;
}

void MessageFileLoads::Undone(CProject& project, const UndoAction& action) const {
  if (const Step* step = StepOf(action))
    Apply(project, step->before.type, step->before.htmlSourceFile, step->before.asLoaded);
}

void MessageFileLoads::Redone(CProject& project, const UndoAction& action) const {
  if (const Step* step = StepOf(action))
    Apply(project, step->after.type, step->after.htmlSourceFile, step->after.asLoaded);
}

}  // namespace vellamora
