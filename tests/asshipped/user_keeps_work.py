#!/usr/bin/env python3
"""A user's work is kept by the program as shipped, in one interface language:
closing or replacing a changed project asks Save / Don't save / Cancel and
does what was answered, an untouched one goes without a question; Send on a
project never saved says why and offers Save as; the message editor pastes
what another program copied and copies for other programs, Cyrillic intact.

Usage: user_keeps_work.py PROGRAM LANGUAGE_FILE ARTIFACTS [ROUNDS]
  PROGRAM        the executable (build/vellamora, or an installed one)
  LANGUAGE_FILE  russian.xml or english.xml, chosen in the user's settings
  ARTIFACTS      the folder for the screenshot of each stage
  ROUNDS         how many times every case is walked (1 unless given)
Exits 0 when every case holds; else prints where it broke and exits 1."""
import contextlib
import os
import shutil
import subprocess
import sys
import time
import traceback

# The driver library is read from the source tree, which the run leaves as it found it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from asshipped import (WINDOW_BOUND, Display, Language, Program, RoadFailure, User,  # noqa: E402
                       make_folder, same_text, saved_message, wait_until)

# Where the buttons of the toolkit's question boxes sit, as parts of the box's width, left to right.
YES_NO_CANCEL = {"no": 1 / 6, "cancel": 3 / 6, "yes": 5 / 6}
YES_NO = {"no": 1 / 4, "yes": 3 / 4}
# The buttons' middle, above the box's lower edge.
BUTTON_ROW = 22

KEPT_TEXT = "Keep this line, please"
PASTED = "Привет, Ёлка! Щука съела ёрша."
INSERTED = "Вторая строка: объём, мягкий знак"


def language_path(program_folder, name):
    for candidate in (os.path.join(program_folder, "Settings", "Languages", name),
                      os.path.join(program_folder, "..", "share", "vellamora", "Settings", "Languages", name)):
        if os.path.exists(candidate):
            return candidate
    raise RoadFailure("no language file " + name + " beside " + program_folder)


class Cases:
    def __init__(self, program_path, language_file, artifacts):
        self.language_file = language_file
        self.folder = make_folder("user-keeps-work-")
        self.program_path = program_path
        self.artifacts = artifacts
        self.language = Language(language_path(os.path.dirname(program_path), language_file))
        self.unsaved_caption = self.language.caption("unsavedwork")
        self.send_caption = self.language.text("unsavedwork", "send_unsaved_caption")
        self.save_title = self.language.text("main", "save_project_title")
        self.case = "start"
        self.stage = 0
        self.round = 0

    def shot(self, name):
        self.stage += 1
        self.user.screenshot("%d_%s_%02d_%s" % (self.round, self.case, self.stage, name))

    # --- what the user does ------------------------------------------------------------
    def main_window(self):
        caption = self.language.caption("main")

        def found():
            if not self.program.running():
                raise RoadFailure("the program ended:\n" + self.program.log()[-3000:])
            return next((w for w, title in self.user.client_windows() if title.startswith(caption)), None)
        window = wait_until("the main window", found, WINDOW_BOUND)
        self.user.activate(window)
        return window

    def start(self):
        self.program.start()
        self.main = self.main_window()

    def click_editor(self):
        """A click into the message editor, the last part of the main window."""
        self.user.activate(self.main)
        _, _, width, height = self.user.geometry(self.main)
        self.user.click_at(self.main, width // 2, height - 60)

    def type_message(self, text):
        self.click_editor()
        self.user.type(text)

    def answer(self, box, buttons, which):
        """A click on one button of a question box; the box then closes."""
        self.user.activate(box)
        _, _, width, height = self.user.geometry(box)
        self.user.click_at(box, int(width * buttons[which]), height - BUTTON_ROW)
        self.user.wait_gone(box)

    def question(self, caption, stage):
        box = self.user.wait_window(caption)
        self.shot(stage)
        return box

    def no_window_while(self, titles, condition, bound):
        """Waits for the condition, failing if one of the titled windows shows meanwhile."""
        def look():
            shown = [title for _, title in self.user.client_windows() if title in titles]
            if shown:
                raise RoadFailure("the window %r showed" % shown[0])
            return condition()
        return wait_until("the state with no window %r" % (titles,), look, bound)

    def settled_without(self, titles):
        """No such window within a while, the program still running: the window
        list is looked at until the program has answered a round trip."""
        deadline = time.monotonic() + 2.0
        self.no_window_while(titles, lambda: time.monotonic() > deadline, 5.0)
        if not self.program.running():
            raise RoadFailure("the program ended:\n" + self.program.log()[-3000:])

    def save_in_chooser(self, path):
        """The toolkit's save dialog: the path typed into its name field, then Enter."""
        chooser = self.user.wait_window(self.save_title)
        self.user.key("ctrl+a")
        self.user.type(path)
        self.shot("save_chooser")
        self.user.accept_chooser(chooser)
        wait_until("the saved project " + path, lambda: os.path.exists(path) and os.path.getsize(path))

    def project_path(self, name):
        return os.path.join(self.folder, "round%d" % self.round, name)

    @contextlib.contextmanager
    def clipboard_of_another_program(self, text):
        """Another program (xclip) owns the system clipboard with the text."""
        owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i"], env=self.display.env,
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        owner.stdin.write(text.encode("utf-8"))
        owner.stdin.close()
        try:
            wait_until("the clipboard to hold the text", lambda: self.clipboard() == text, WINDOW_BOUND)
            yield
        finally:
            if owner.poll() is None:
                owner.terminate()
                owner.wait(10)

    def clipboard(self):
        return subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.display.env,
                              capture_output=True, timeout=30).stdout.decode("utf-8", "replace")

    # --- the cases ---------------------------------------------------------------------
    def untouched_project_closes_without_a_question(self):
        self.start()
        self.user.key("alt+F4")
        self.no_window_while([self.unsaved_caption], lambda: not self.program.running(), WINDOW_BOUND)

    def close_asks_cancel_keeps_yes_saves(self):
        self.start()
        self.type_message(KEPT_TEXT)
        self.user.key("alt+F4")
        box = self.question(self.unsaved_caption, "close_question")
        self.answer(box, YES_NO_CANCEL, "cancel")
        self.settled_without([self.unsaved_caption, self.save_title])
        self.shot("close_cancelled")
        # The text is still there: the next close asks again, and Yes saves it.
        self.user.activate(self.main)
        self.user.key("alt+F4")
        box = self.question(self.unsaved_caption, "close_question_again")
        self.answer(box, YES_NO_CANCEL, "yes")
        path = self.project_path("kept.vdx")
        self.save_in_chooser(path)
        self.program.wait_ended()
        message = saved_message(path)
        if not same_text(message, KEPT_TEXT):
            raise RoadFailure("the project saved on closing holds the message %r" % message)

    def new_after_an_edit_asks_and_no_lets_it_go(self):
        self.start()
        self.type_message(KEPT_TEXT)
        self.user.activate(self.main)
        self.user.key("ctrl+n")
        box = self.question(self.unsaved_caption, "new_question")
        self.answer(box, YES_NO_CANCEL, "no")
        self.settled_without([self.unsaved_caption, self.save_title])
        self.shot("new_project")
        # The edit went with the old project: the new one closes without a question.
        self.user.activate(self.main)
        self.user.key("alt+F4")
        self.no_window_while([self.unsaved_caption], lambda: not self.program.running(), WINDOW_BOUND)

    def send_on_a_never_saved_project_offers_save_as(self):
        self.start()
        self.type_message(KEPT_TEXT)
        self.user.activate(self.main)
        self.user.key("F5")
        box = self.question(self.send_caption, "send_unsaved")
        self.answer(box, YES_NO, "no")
        self.settled_without([self.send_caption, self.save_title])
        path = self.project_path("sent.vdx")
        if os.path.exists(path):
            raise RoadFailure("No on the send question wrote " + path)
        self.user.activate(self.main)
        self.user.key("F5")
        box = self.question(self.send_caption, "send_unsaved_again")
        self.answer(box, YES_NO, "yes")
        self.save_in_chooser(path)
        message = saved_message(path)
        if not same_text(message, KEPT_TEXT):
            raise RoadFailure("the project saved before sending holds the message %r" % message)
        self.shot("saved_for_sending")
        self.program.stop()

    def editor_uses_the_system_clipboard(self):
        self.start()
        self.click_editor()
        with self.clipboard_of_another_program(PASTED + "\n"):
            self.user.key("ctrl+v")
            self.settled_without([])
        with self.clipboard_of_another_program(INSERTED):
            self.user.key("shift+Insert")
            self.settled_without([])
        self.shot("pasted")
        self.user.key("ctrl+s")
        path = self.project_path("pasted.vdx")
        self.save_in_chooser(path)
        message = saved_message(path)
        expected = PASTED + "\n" + INSERTED
        if not same_text(message, expected):
            raise RoadFailure("the project saved after pasting holds the message %r" % message)
        # Copied from the editor, the text reaches another program.
        for copy_key in ("ctrl+c", "ctrl+Insert"):
            with self.clipboard_of_another_program("not yet copied"):
                self.click_editor()
                self.user.key("ctrl+a", copy_key)
                wait_until("the clipboard to hold the editor's text after " + copy_key,
                           lambda: same_text(self.clipboard(), expected), WINDOW_BOUND)
        self.shot("copied")
        # Cut leaves the editor empty; what was cut is pasted twice inside the editor and saved.
        with self.clipboard_of_another_program("not yet cut"):
            self.click_editor()
            self.user.key("ctrl+a", "shift+Delete")
            wait_until("the clipboard to hold the text cut", lambda: same_text(self.clipboard(), expected),
                       WINDOW_BOUND)
        cut = self.clipboard()
        self.user.key("ctrl+v", "ctrl+v")
        self.shot("pasted_twice")
        self.user.key("ctrl+s")
        twice = cut + cut
        wait_until("the project saved with the text pasted twice",
                   lambda: same_text(saved_message(path, while_written=True) or "", twice), WINDOW_BOUND)
        self.user.activate(self.main)
        self.user.key("alt+F4")
        self.no_window_while([self.unsaved_caption], lambda: not self.program.running(), WINDOW_BOUND)

    CASES = ("untouched_project_closes_without_a_question", "close_asks_cancel_keeps_yes_saves",
             "new_after_an_edit_asks_and_no_lets_it_go", "send_on_a_never_saved_project_offers_save_as",
             "editor_uses_the_system_clipboard")

    # --- the run -----------------------------------------------------------------------
    def first_start(self):
        """The first start copies the installation's values; the user then picks the language."""
        self.start()
        self.user.key("alt+F4")
        self.program.wait_ended()
        self.program.set_user_value("LanguageFile", self.language_file)

    def run(self, rounds):
        self.display = Display(self.folder)
        failures = []
        try:
            self.user = User(self.display, self.artifacts)
            self.program = Program(self.program_path, os.path.join(self.folder, "home"), self.display)
            try:
                self.first_start()
            finally:
                self.program.stop()
            for self.round in range(1, rounds + 1):
                os.makedirs(os.path.join(self.folder, "round%d" % self.round), exist_ok=True)
                for case in self.CASES:
                    self.case, self.stage = case, 0
                    started = time.monotonic()
                    try:
                        getattr(self, case)()
                        print("round %d: %s held (%.0f s)" % (self.round, case, time.monotonic() - started))
                    except Exception:  # noqa: BLE001 - every case reports its failure the same way
                        self.user.screenshot("%d_%s_failure" % (self.round, case))
                        failures.append("round %d: %s\n%s" % (self.round, case, traceback.format_exc()))
                        print(self.program.log()[-3000:])
                        print(self.program.stacks())
                    finally:
                        self.program.stop()
        finally:
            self.display.close()
        return failures


def run_cases(cases, rounds, started):
    """Walks the cases the given number of rounds; the exit status, after saying what broke."""
    try:
        failures = cases.run(rounds)
    except Exception:  # noqa: BLE001 - a display or a start that failed
        traceback.print_exc()
        return 1
    for failure in failures:
        print("FAILED " + failure)
    if failures:
        print("screenshots in %s" % cases.artifacts)
        return 1
    print("every case held in %.0f s" % (time.monotonic() - started))
    shutil.rmtree(cases.folder, ignore_errors=True)
    return 0


def main():
    if len(sys.argv) not in (4, 5):
        print(__doc__)
        return 2
    cases = Cases(os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3])
    return run_cases(cases, int(sys.argv[4]) if len(sys.argv) == 5 else 1, time.monotonic())


if __name__ == "__main__":
    sys.exit(main())
