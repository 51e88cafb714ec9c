#!/usr/bin/env python3
"""What the user typed and opened is kept whole by the program as shipped, in
one interface language: a message with characters the ANSI code page lacks
comes back whole from the saved project; a new interface language asks about
unsaved work before the program starts again, and the program started again
opens the project; Save over a legacy project file says first what it would
change, and the backup copy is the file as it was; Enter in the find dialog
finds again and never edits the message.

Usage: work_kept_whole.py PROGRAM LANGUAGE_FILE ARTIFACTS [ROUNDS]
  PROGRAM        the executable (build/vellamora, or an installed one)
  LANGUAGE_FILE  russian.xml or english.xml, chosen in the user's settings
  ARTIFACTS      the folder for the screenshot of each stage
  ROUNDS         how many times every case is walked (1 unless given)
Exits 0 when every case holds; else prints where it broke and exits 1."""
import os
import signal
import sys
import time
import traceback

# The driver library is read from the source tree, which the run leaves as it found it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from asshipped import WINDOW_BOUND, RoadFailure, wait_until  # noqa: E402
from user_keeps_work import YES_NO, YES_NO_CANCEL, Cases, run_cases, same_text, saved_message  # noqa: E402

TYPED = "Цена: 100 ₽, 日本語"
FOUND_TWICE = "one two one two one"
KEPT_TEXT = "Keep this line, please"
SECOND_LINE = "And this one too"

# Where the language dialog's list and its OK button sit, as parts of its client area.
LANGUAGE_LIST = (0.5, 0.25)
LANGUAGE_OK = (0.648, 0.92)

# A version 4 legacy project in windows-1251, with what the project does not
# read whole: a tail after ";" in the sender's name, an attached file's path
# with "\" and an empty column of the built table.
LEGACY_LINES = [
    "Harrowell Project", "Version=4", "/Send", "/AddressMans", "Sepparator=;", "\\AddressMans",
    "/Subject", "Новости", "\\Subject", "/Message", "LoadFile=letter.txt", "Type=0", "\\Message",
    "/FileList", "LoadFile=C:\\Docs\\price.pdf", "\\FileList",
    "/Options", "Name=Иван;kept apart", "SMTP=smtp.example.ru", "\\Options", "\\Send",
    "/Check", "User=", "Server=", "DelMail=0", "IsTitleSort=0", "BuildTable=0", "CheckEncode=0", "CreateFiles=0",
    "PatternItemFile=", "PatternFiles=", "IsCreateFilesTitle=0", "CreateFilesTitle=", "\\Check",
    "/TableBuildColumns", "From,,Date", "\\TableBuildColumns"]


class WholeCases(Cases):
    def start_with(self, path):
        """The program started with the project file on its command line, as a file manager starts it."""
        self.program.start(path)
        name = os.path.basename(path)

        # The window is named after the program until the project has opened: its name is waited for.
        def opened():
            if not self.program.running():
                raise RoadFailure("the program ended:\n" + self.program.log()[-3000:])
            return self.window_of_title_starting(name + " - ")
        self.main = wait_until("the window to name " + name, opened, WINDOW_BOUND)
        self.user.activate(self.main)

    def editor_text(self):
        """The message as the editor holds it, copied from it to the system clipboard."""
        with self.clipboard_of_another_program("not yet copied"):
            self.click_editor()
            self.user.key("ctrl+a", "ctrl+c")
            wait_until("the editor's text on the clipboard", lambda: self.clipboard() != "not yet copied",
                       WINDOW_BOUND)
            return self.clipboard()

    def window_of_title_starting(self, start):
        return next((w for w, title in self.user.client_windows() if title.startswith(start)), None)

    # --- the cases ---------------------------------------------------------------------
    def typed_characters_come_back_whole(self):
        self.start()
        self.type_message(TYPED)
        self.shot("typed")
        self.user.key("ctrl+s")
        path = self.project_path("whole.vdx")
        self.save_in_chooser(path)
        message = saved_message(path)
        if not same_text(message, TYPED):
            raise RoadFailure("the saved project holds the message %r" % message)
        self.user.activate(self.main)
        self.user.key("alt+F4")
        self.no_window_while([self.unsaved_caption], lambda: not self.program.running(), WINDOW_BOUND)
        # Opened again, the editor shows what was typed.
        self.start_with(path)
        shown = self.editor_text()
        self.shot("opened_again")
        if not same_text(shown, TYPED):
            raise RoadFailure("the project opened again shows the message %r" % shown)
        self.program.stop()

    def choose_other_language(self, key):
        """Ctrl+L, a click into the list, the key that picks the other entry, OK, and Yes to starting again."""
        self.user.activate(self.main)
        self.user.key("ctrl+l")
        dialog = self.question(self.language.caption("languages"), "language_dialog")
        _, _, width, height = self.user.geometry(dialog)
        self.user.click_at(dialog, int(width * LANGUAGE_LIST[0]), int(height * LANGUAGE_LIST[1]))
        self.user.key(key)
        self.shot("language_chosen")
        self.user.click_at(dialog, int(width * LANGUAGE_OK[0]), int(height * LANGUAGE_OK[1]))
        box = self.question(self.language.text("languages", "restart_caption"), "restart_question")
        self.answer(box, YES_NO, "yes")
        self.user.wait_gone(dialog)

    def language_change_asks_and_the_program_opens_the_project_again(self):
        self.start()
        self.type_message(KEPT_TEXT)
        self.user.key("ctrl+s")
        path = self.project_path("language.vdx")
        self.save_in_chooser(path)
        # A click below the text puts the caret on the line after it.
        self.type_message(SECOND_LINE)
        # The list names the languages in the interface's own, sorted: English before Russian.
        english = self.language_file == "english.xml"
        # Cancel keeps the window and the work in it.
        self.choose_other_language("End" if english else "Home")
        box = self.question(self.unsaved_caption, "unsaved_before_restart")
        self.answer(box, YES_NO_CANCEL, "cancel")
        self.settled_without([self.unsaved_caption])
        if not same_text(saved_message(path), KEPT_TEXT):
            raise RoadFailure("Cancel wrote the project")
        # Cancel kept the stored language too: the other one is a change again. Yes saves.
        stored = self.program.user_value("LanguageFile")
        if stored != self.language_file:
            raise RoadFailure("Cancel stored the language %r" % stored)
        first = self.program.process.pid
        self.choose_other_language("End" if english else "Home")
        box = self.question(self.unsaved_caption, "unsaved_before_restart_again")
        self.answer(box, YES_NO_CANCEL, "yes")
        self.program.wait_ended()
        message = saved_message(path)
        if not same_text(message, KEPT_TEXT + "\n" + SECOND_LINE):
            raise RoadFailure("the project saved before the restart holds the message %r" % message)
        # The program started again shows the project: its window names it, its command line carries it.
        name = os.path.basename(path)
        window = wait_until("the program started again with " + name,
                            lambda: self.window_of_title_starting(name + " - "), WINDOW_BOUND)
        restarted = int(self.user.xdo("getwindowpid", window).strip())
        try:
            if restarted == first:
                raise RoadFailure("the window is the first program's")
            command_line = open("/proc/%d/cmdline" % restarted, "rb").read().split(b"\0")
            if path.encode() not in command_line:
                raise RoadFailure("the program started again was given %r" % command_line)
            self.main = window
            self.user.activate(window)
            shown = self.editor_text()
            self.shot("started_again")
            if not same_text(shown, KEPT_TEXT + "\n" + SECOND_LINE):
                raise RoadFailure("the program started again shows the message %r" % shown)
        finally:
            try:
                os.kill(restarted, signal.SIGTERM)
            except ProcessLookupError:
                pass
            wait_until("the program started again to end", lambda: not os.path.exists("/proc/%d" % restarted)
                       or open("/proc/%d/stat" % restarted).read().split()[2] == "Z", WINDOW_BOUND)

    def legacy_save_says_what_it_changes_and_the_backup_keeps_the_file(self):
        folder = self.project_path("legacy")
        backups = os.path.join(folder, "backups")
        os.makedirs(os.path.join(folder, "mail.qlp.Files"), exist_ok=True)
        os.makedirs(backups, exist_ok=True)
        path = os.path.join(folder, "mail.qlp")
        original = "\r\n".join(LEGACY_LINES).encode("cp1251")
        with open(path, "wb") as out:
            out.write(original)
        with open(os.path.join(folder, "mail.qlp.Files", "letter.txt"), "wb") as out:
            out.write("Здравствуйте!".encode("cp1251"))
        self.program.put_user_value("UseBackup", "1", "dword")
        self.program.put_user_value("BackupFolder", backups)
        try:
            self.start_with(path)
            caption = self.language.caption("legacysave")
            self.user.key("ctrl+s")
            box = self.question(caption, "legacy_question")
            self.answer(box, YES_NO_CANCEL, "cancel")
            self.settled_without([caption])
            if open(path, "rb").read() != original or os.listdir(backups):
                raise RoadFailure("Cancel changed the legacy file or made a copy")
            self.user.activate(self.main)
            self.user.key("ctrl+s")
            box = self.question(caption, "legacy_question_again")
            self.answer(box, YES_NO_CANCEL, "no")
            wait_until("the legacy file written", lambda: open(path, "rb").read() != original)
            copy = os.path.join(backups, "mail0.qlp")
            wait_until("the backup copy", lambda: os.path.exists(copy))
            if open(copy, "rb").read() != original:
                raise RoadFailure("the backup copy is not the file as it was before the save")
            written = open(path, "rb").read().decode("cp1251")
            if "Name=Иван\r\n" not in written:
                raise RoadFailure("the legacy file written holds:\n" + written)
            self.shot("legacy_written")
        finally:
            self.program.stop()
            self.program.put_user_value("UseBackup", "0", "dword")

    def enter_in_the_find_dialog_finds_again_and_never_edits(self):
        self.start()
        self.type_message(FOUND_TWICE)
        self.user.key("ctrl+f")
        finder = self.user.wait_window(self.language.caption("find"))
        self.user.type("one")
        # Enter tapped four times in a row: three matches, and the fourth finds
        # none and says so; the box closed, the keys are the dialog's again and
        # the next Enter says so again.
        self.user.key("Return", "Return", "Return")
        for look in range(2):
            self.user.key("Return")
            box = self.question("Vellamora", "nothing_left_%d" % (look + 1))
            self.user.key("Return")
            self.user.wait_gone(box)
            wait_until("the find dialog to have the keys again",
                       lambda: self.user.xdo("getactivewindow", check=False).strip() == str(finder), WINDOW_BOUND)
        self.user.key("Escape")
        self.user.wait_gone(finder)
        self.user.activate(self.main)
        self.user.key("ctrl+s")
        path = self.project_path("found.vdx")
        self.save_in_chooser(path)
        message = saved_message(path)
        if not same_text(message, FOUND_TWICE):
            raise RoadFailure("after the finds the message is %r" % message)
        self.program.stop()

    CASES = ("typed_characters_come_back_whole", "enter_in_the_find_dialog_finds_again_and_never_edits",
             "legacy_save_says_what_it_changes_and_the_backup_keeps_the_file",
             "language_change_asks_and_the_program_opens_the_project_again")


def main():
    if len(sys.argv) not in (4, 5):
        print(__doc__)
        return 2
    cases = WholeCases(os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3])
    return run_cases(cases, int(sys.argv[4]) if len(sys.argv) == 5 else 1, time.monotonic())


if __name__ == "__main__":
    sys.exit(main())
