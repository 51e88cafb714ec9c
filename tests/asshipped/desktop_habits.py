#!/usr/bin/env python3
"""The program as shipped meets a desktop user's habits, in one interface
language, under a window manager (xfwm4): a key pressed with Alt held types
nothing into the message; Enter confirms the program options, the project
settings and the About box; the toolkit's file chooser starts in the home
folder, not in the folder the program was started from, and then where a
project was last saved, also after the program has been started again.

Usage: desktop_habits.py PROGRAM LANGUAGE_FILE ARTIFACTS
  PROGRAM        the executable (build/vellamora, or an installed one)
  LANGUAGE_FILE  russian.xml or english.xml, chosen in the user's settings
  ARTIFACTS      the folder for the screenshot of each stage
Exits 0 when every case holds; else prints where it broke and exits 1."""
import os
import shutil
import sys
import time
import traceback

# The driver library is read from the source tree, which the run leaves as it found it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from asshipped import (WINDOW_BOUND, Display, Language, Program, RoadFailure, User,  # noqa: E402
                       make_folder, same_text, saved_message, wait_until)


def language_path(program_folder, name):
    for candidate in (os.path.join(program_folder, "Settings", "Languages", name),
                      os.path.join(program_folder, "..", "share", "vellamora", "Settings", "Languages", name)):
        if os.path.exists(candidate):
            return candidate
    raise RoadFailure("no language file " + name + " beside " + program_folder)


class Cases:
    def __init__(self, program_path, language_file, artifacts):
        self.language_file = language_file
        self.folder = make_folder("desktop-habits-")
        self.program_path = program_path
        self.artifacts = artifacts
        self.language = Language(language_path(os.path.dirname(program_path), language_file))
        self.save_title = self.language.text("main", "save_project_title")
        # Where the program is started from: a folder of its own, as a build folder is.
        self.started_from = os.path.join(self.folder, "started-from")
        os.makedirs(self.started_from, exist_ok=True)
        self.case = "start"
        self.stage = 0

    def shot(self, name):
        self.stage += 1
        self.user.screenshot("%s_%02d_%s" % (self.case, self.stage, name))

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
        self.program.start(cwd=self.started_from)
        self.main = self.main_window()

    def type_message(self, text):
        """A click into the message editor, the last part of the main window, then typing."""
        self.user.activate(self.main)
        _, _, width, height = self.user.geometry(self.main)
        self.user.click_at(self.main, width // 2, height - 60)
        self.user.type(text)

    def save_typing(self, text):
        """Ctrl+S on a project never saved: the toolkit's save chooser, the text typed into its name field."""
        self.user.activate(self.main)
        self.user.key("ctrl+s")
        chooser = self.user.wait_window(self.save_title)
        self.user.key("ctrl+a")
        self.user.type(text)
        self.shot("chooser")
        self.user.accept_chooser(chooser)

    def saved_in(self, folder, name):
        path = os.path.join(folder, name)
        stray = os.path.join(self.started_from, name)

        def written():
            if os.path.exists(stray):
                raise RoadFailure("the chooser started in the folder the program was started from: " + stray)
            return os.path.exists(path) and os.path.getsize(path)
        wait_until("the saved project " + path, written)
        return path

    def confirmed_by_enter(self, caption, open_keys=None, open_by=None):
        """The dialog opened, then Enter: it closes."""
        self.user.activate(self.main)
        if open_keys:
            self.user.key(*open_keys)
        else:
            open_by()
        dialog = self.user.wait_window(caption)
        self.shot("dialog")
        self.user.key("Return")
        self.user.wait_gone(dialog)

    def about_from_the_menu(self):
        """Help > About with the pointer and the arrows: the desktop takes its Ctrl+F1."""
        self.user.open_menu_bar(self.main)
        # From the first menu, Left goes round to the last one, Help, with no
        # item chosen yet; its second item is About.
        before = self.user.visible_top_windows()
        self.user.key("Left")
        wait_until("the Help menu to open", lambda: self.user.visible_top_windows() - before, WINDOW_BOUND)
        self.user.key("Down", "Down", "Return")

    # --- the cases ---------------------------------------------------------------------
    def alt_keys_type_nothing_into_the_message(self):
        self.start()
        self.type_message("ab")
        self.user.key("alt+f", "alt+x", "alt+shift+g", "alt+7")
        # The editor still has the keyboard.
        self.user.type("c")
        self.shot("typed")
        self.save_typing(os.path.join(self.folder, "keys.vdx"))
        path = self.saved_in(self.folder, "keys.vdx")
        message = saved_message(path)
        if not same_text(message, "abc"):
            raise RoadFailure("Alt and a letter typed into the message: it holds %r" % message)
        self.program.stop()

    def enter_confirms_the_settings_and_about(self):
        self.start()
        self.confirmed_by_enter(self.language.caption("options"), open_keys=("ctrl+t",))
        self.confirmed_by_enter(self.language.caption("currentproperties"), open_keys=("ctrl+u",))
        self.confirmed_by_enter(self.language.caption("about").replace("%", "Vellamora"),
                                open_by=self.about_from_the_menu)
        self.program.stop()

    def the_chooser_starts_at_home_then_where_a_project_was_saved(self):
        # A user of their own, who has chosen no file yet.
        self.program = Program(self.program_path, os.path.join(self.folder, "new-user"), self.display)
        self.first_start()
        home = self.program.home
        projects = os.path.join(home, "projects")
        os.makedirs(projects, exist_ok=True)
        self.start()
        self.type_message("first")
        # A bare name goes into the folder the chooser shows: the home folder.
        self.save_typing("first.vdx")
        self.saved_in(home, "first.vdx")
        self.user.key("ctrl+n")
        self.type_message("second")
        self.save_typing(os.path.join(projects, "second.vdx"))
        self.saved_in(projects, "second.vdx")
        self.user.key("ctrl+n")
        self.type_message("third")
        self.save_typing("third.vdx")
        self.saved_in(projects, "third.vdx")
        self.program.stop()
        # Started again, the chooser still starts where the last project went.
        self.start()
        self.type_message("fourth")
        self.save_typing("fourth.vdx")
        self.saved_in(projects, "fourth.vdx")
        self.program.stop()

    CASES = ("alt_keys_type_nothing_into_the_message", "enter_confirms_the_settings_and_about",
             "the_chooser_starts_at_home_then_where_a_project_was_saved")

    # --- the run -----------------------------------------------------------------------
    def first_start(self):
        """The first start copies the installation's values; the user then picks the language."""
        self.start()
        self.user.key("alt+F4")
        self.program.wait_ended()
        self.program.set_user_value("LanguageFile", self.language_file)

    def run(self):
        self.display = Display(self.folder)
        failures = []
        try:
            self.user = User(self.display, self.artifacts)
            self.program = Program(self.program_path, os.path.join(self.folder, "home"), self.display)
            try:
                self.first_start()
            finally:
                self.program.stop()
            for case in self.CASES:
                self.case, self.stage = case, 0
                started = time.monotonic()
                try:
                    getattr(self, case)()
                    print("%s held (%.0f s)" % (case, time.monotonic() - started))
                except Exception:  # noqa: BLE001 - every case reports its failure the same way
                    self.user.screenshot("%s_failure" % case)
                    failures.append("%s\n%s" % (case, traceback.format_exc()))
                    print(self.program.log()[-3000:])
                    print(self.program.stacks())
                finally:
                    self.program.stop()
        finally:
            self.display.close()
        return failures


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    cases = Cases(os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3])
    started = time.monotonic()
    try:
        failures = cases.run()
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


if __name__ == "__main__":
    sys.exit(main())
