#!/usr/bin/env python3
"""A newcomer's road through the program as shipped, in one interface language:
a UTF-8 recipient file with Cyrillic names and cities -> the project wizard ->
a subject and a message with fields -> the project settings with the sender
and a real Postfix -> Save as through the toolkit's file chooser -> F5 ->
every message arrives once, personalised, Cyrillic intact, in the chosen
charset -> Mail > Receive from Dovecot -> a table of the subjects and senders
with a rule "after a title" for each, made in the rule dialogs of the
project settings -> Start filtering -> the table file holds every received
message's subject and sender.

Usage: newcomer_road.py PROGRAM LANGUAGE_FILE ARTIFACTS
  PROGRAM        the executable (build/vellamora, or an installed one)
  LANGUAGE_FILE  russian.xml or english.xml, chosen in the user's settings
  ARTIFACTS      the folder for the screenshot of each stage
Exits 0 when the road holds; else prints where it broke and exits 1."""
import email
import email.policy
import os
import shutil
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from asshipped import (WINDOW_BOUND, Display, Language, Program, RoadFailure, ServerSet, User,  # noqa: E402
                       make_folder, shows_dark, wait_until)

RECIPIENTS = [
    ("Анна Петрова", "anna@example.test", "Москва"),
    ("Борис Иванов", "boris@example.test", "Санкт-Петербург"),
    ("Ёлка Щукина", "elka@example.test", "Рязань"),
]

# Each language walks the road with a file of its own kind and a charset of its own.
ROADS = {
    "russian.xml": {"byte_order_mark": True, "charset": "koi8-r", "charset_steps": 1},
    "english.xml": {"byte_order_mark": False, "charset": "utf-8", "charset_steps": 3},
}

SUBJECT = "Осенние цены для {%!Name%}"
# The editor of the message takes keys only; the Russian comes from the table.
BODY = "Dear {%!Name%}, we wait for you in {%!City%}."


def expected_subject(name):
    return "Осенние цены для " + name


def expected_body(name, city):
    return "Dear %s, we wait for you in %s." % (name, city)


class Road:
    def __init__(self, program_path, language_file, artifacts):
        self.language_file = language_file
        self.road = ROADS[language_file]
        self.folder = make_folder("newcomer-road-")
        self.program_path = program_path
        self.artifacts = artifacts
        here = os.path.dirname(os.path.abspath(program_path))
        self.language = Language(self.language_path(here, language_file))
        self.stage = 0

    @staticmethod
    def language_path(program_folder, name):
        for candidate in (os.path.join(program_folder, "Settings", "Languages", name),
                          os.path.join(program_folder, "..", "share", "vellamora", "Settings", "Languages", name)):
            if os.path.exists(candidate):
                return candidate
        raise RoadFailure("no language file " + name + " beside " + program_folder)

    def shot(self, name):
        self.stage += 1
        self.user.screenshot("%02d_%s" % (self.stage, name))

    # --- the files a newcomer has ---------------------------------------------------------
    def make_recipient_file(self):
        lines = ["Name;EMail;City"] + [";".join(r) for r in RECIPIENTS]
        data = ("\r\n".join(lines) + "\r\n").encode("utf-8")
        if self.road["byte_order_mark"]:
            data = b"\xef\xbb\xbf" + data
        self.recipients = os.path.join(self.folder, "получатели.csv")
        with open(self.recipients, "wb") as out:
            out.write(data)

    # --- the road ----------------------------------------------------------------------
    def main_window(self):
        caption = self.language.caption("main")

        def found():
            for window, title in self.user.client_windows():
                if title.startswith(caption) and self.program.running():
                    return window
            if not self.program.running():
                raise RoadFailure("the program ended:\n" + self.program.log())
            return None
        window = wait_until("the main window", found, WINDOW_BOUND)
        self.user.activate(window)
        return window

    def first_start(self):
        """The first start copies the installation's values; the user then picks the language."""
        self.program.start()
        window = self.main_window()
        self.user.key("alt+F4")
        wait_until("the program to end after Alt+F4", lambda: not self.program.running(), WINDOW_BOUND)
        self.program.set_user_value("LanguageFile", self.language_file)
        self.program.start()
        self.main = self.main_window()
        self.shot("main_window")

    def run(self):
        self.display = Display(self.folder)
        try:
            self.user = User(self.display, self.artifacts)
            self.servers = ServerSet(self.folder)
            try:
                self.program = Program(self.program_path, os.path.join(self.folder, "home"), self.display)
                try:
                    self.make_recipient_file()
                    self.first_start()
                    self.walk()
                except Exception:
                    self.user.screenshot("%02d_failure" % (self.stage + 1))
                    print(self.program.log()[-3000:])
                    print(self.program.stacks())
                    raise
                finally:
                    self.program.stop()
            finally:
                self.servers.close()
        finally:
            self.display.close()

    def wizard_title(self, page, text_key):
        template = self.language.caption("masterproject")
        return template.replace("%1", str(page + 1)).replace("%2", self.language.text("masterproject", text_key))

    def wizard(self):
        """Ctrl+W: the table from the text file and the subject; no message file, no attachments."""
        self.user.activate(self.main)
        self.user.key("ctrl+w")
        wizard = self.user.wait_window(self.wizard_title(0, "title_steps"))
        # The keyboard starts on the first step: the message file and the attachments are left out.
        self.user.key("Tab", "Tab", "space", "Tab", "space")
        self.shot("wizard_steps")
        self.user.key("Return")
        wait_until("the source page", lambda: self.user.windows(self.wizard_title(1, "add_table_caption")))
        self.user.key("Tab")
        self.user.type(self.recipients)
        self.shot("wizard_source")
        self.user.key("Return")
        wait_until("the subject page", lambda: self.user.windows(self.wizard_title(2, "title_subject")))
        self.user.type(SUBJECT)
        self.shot("wizard_subject")
        self.user.key("Return")
        wait_until("the last page", lambda: self.user.windows(self.wizard_title(5, "title_last")))
        self.user.key("space")
        self.shot("wizard_last")
        self.user.key("Return")
        self.user.wait_gone(wizard)

    def next_tab(self):
        self.user.key("ctrl+Page_Down")

    def project_settings(self):
        """The sender, the servers and their login, and the charset of outgoing mail."""
        settings = self.user.wait_window(self.language.caption("currentproperties"))
        values = self.servers.values
        # The keyboard starts on the sender's name; Tab selects the whole text of the next field.
        for text in ("Отдел продаж", "sales@example.test", "127.0.0.1", values["POP3_PORT"], "127.0.0.1",
                     values["SMTP_PORT"]):
            self.user.type(text)
            self.user.key("Tab")
        self.shot("settings_main")
        # A page shown by Ctrl+PgDn has the keyboard on its first control.
        self.next_tab()
        self.user.key("space")
        self.user.key("Tab")
        self.user.type(values["MAIL_USER"])
        self.user.key("Tab")
        self.user.type(values["MAIL_PASSWORD"])
        self.shot("settings_sending")
        # Receiving: the POP3 mailbox's own login.
        self.next_tab()
        self.user.type(values["MAIL_USER"])
        self.user.key("Tab")
        self.user.type(values["MAIL_PASSWORD"])
        self.shot("settings_receiving")
        self.next_tab()
        self.user.key(*["Down"] * self.road["charset_steps"])
        self.shot("settings_charsets")
        # OK: the first of the three buttons at the dialog's lower right.
        self.user.click_from_corner(settings, 290, 31)
        self.user.wait_gone(settings)

    def message(self):
        """The message typed into the main window's editor, below the subject."""
        self.user.activate(self.main)
        _, _, width, height = self.user.geometry(self.main)
        self.user.click_at(self.main, width // 2, height - 60)
        self.user.type(BODY)
        self.shot("message_typed")

    def save_as(self):
        """Ctrl+S on a project never saved: the toolkit's own save dialog, a path typed into it."""
        self.project_file = os.path.join(self.folder, "осень.vdx")
        self.user.activate(self.main)
        self.user.key("ctrl+s")
        chooser = self.user.wait_window(self.language.text("main", "save_project_title"))
        self.user.key("ctrl+a")
        self.user.type(self.project_file)
        self.shot("save_as")
        self.user.accept_chooser(chooser)
        wait_until("the saved project " + self.project_file, lambda: os.path.getsize(self.project_file)
                   if os.path.exists(self.project_file) else 0)

    def send(self):
        """F5, and every recipient's message in the mailbox, once."""
        self.user.activate(self.main)
        self.user.key("F5")
        try:
            wait_until("%d delivered messages" % len(RECIPIENTS),
                       lambda: len(self.servers.delivered()) >= len(RECIPIENTS), 120.0)
        except RoadFailure as failure:
            raise RoadFailure("%s; the mail server's log:\n%s" % (failure, self.servers.server_log())) from None
        box = self.user.wait_window(self.language.text("main", "send_finished"), WINDOW_BOUND)
        self.shot("send_finished")
        self.user.key("Return")
        self.user.wait_gone(box)
        delivered = self.servers.delivered()
        if len(delivered) != len(RECIPIENTS):
            raise RoadFailure("%d messages delivered for %d recipients" % (len(delivered), len(RECIPIENTS)))
        seen = {}
        for path in delivered:
            with open(path, "rb") as handle:
                message = email.message_from_binary_file(handle, policy=email.policy.default)
            seen[str(message["X-Original-To"]).strip()] = message
        problems = []
        for name, address, city in RECIPIENTS:
            message = seen.get(address)
            if message is None:
                problems.append("no message for " + address)
                continue
            if str(message["Subject"]) != expected_subject(name):
                problems.append("%s: subject %r" % (address, str(message["Subject"])))
            body = message.get_body(("plain", "html"))
            charset = (body.get_content_charset() or "").lower()
            if charset != self.road["charset"]:
                problems.append("%s: body in %s, chosen %s" % (address, charset, self.road["charset"]))
            text = body.get_content().replace("\r\n", "\n").strip()
            if text != expected_body(name, city):
                problems.append("%s: body %r" % (address, text))
            raw_subject = message.get("Subject").defects if hasattr(message.get("Subject"), "defects") else ()
            if raw_subject:
                problems.append("%s: subject defects %r" % (address, raw_subject))
        if problems:
            raise RoadFailure("the delivered messages:\n  " + "\n  ".join(problems))

    def received_folder(self):
        return os.path.join(self.program.env["XDG_DATA_HOME"], "Vellamora", "Mail", "Check")

    def received_files(self):
        """The stored messages; a hidden file is the program's record of what it stored."""
        folder = self.received_folder()
        names = os.listdir(folder) if os.path.isdir(folder) else []
        return sorted(name for name in names if not name.startswith("."))

    def receive(self):
        """Mail > Receive: the mail just sent comes back from Dovecot over POP3.
        The window manager keeps Ctrl+F1..F12 for its workspaces, so the
        Ctrl+F5 the menu shows never reaches the program here: the user opens
        the menu (File, two menus to the right, then Send and Receive)."""
        self.user.activate(self.main)
        self.user.open_menu_bar(self.main)
        self.user.key("Right", "Right", "Down", "Down")
        self.shot("mail_menu_receive")
        self.user.key("Return")
        wait_until("%d received messages in %s" % (len(RECIPIENTS), self.received_folder()),
                   lambda: len(self.received_files()) >= len(RECIPIENTS), 120.0)
        # The mailbox keeps its mail (the project does not delete it) and has it marked as read.
        wait_until("the mailbox read over POP3", lambda: not os.listdir(
            os.path.join(self.servers.maildir(), "new")), WINDOW_BOUND)
        # The Receiving page lists what came.
        self.user.activate(self.main)
        self.user.click_at(self.main, *self.tab_button(1))
        self.shot("received")
        files = self.received_files()
        if len(files) != len(RECIPIENTS):
            raise RoadFailure("%d received files for %d messages sent: %r" % (len(files), len(RECIPIENTS), files))
        subjects = []
        for name in files:
            with open(os.path.join(self.received_folder(), name), "rb") as handle:
                message = email.message_from_binary_file(handle, policy=email.policy.default)
            subjects.append(str(message["Subject"]))
        expected = sorted(expected_subject(name) for name, _, _ in RECIPIENTS)
        if sorted(subjects) != expected:
            raise RoadFailure("received subjects %r, sent %r" % (sorted(subjects), expected))

    def tab_button(self, index):
        """The middle of the main window's page button (Sending, Receiving, Filtering)."""
        return 120 + 228 * index, 105

    def click_until(self, window, x, y, what, condition):
        """A click on a button of the window, once more if the first one only gave it the focus."""
        for attempt in range(3):
            self.user.activate(window)
            self.user.click_at(window, x, y)
            try:
                return wait_until(what, condition, 5.0 if attempt < 2 else WINDOW_BOUND)
            except RoadFailure:
                if attempt == 2:
                    raise
        return None

    def opened_by(self, window, x, y, title):
        """A click on a button of the window that opens the window of that title."""
        found = self.click_until(window, x, y, 'the window "%s"' % title, lambda: self.user.windows(title))
        self.user.activate(found[-1])
        return found[-1]

    def closed_by(self, window, x, y):
        self.click_until(window, x, y, "window %d to close" % window,
                         lambda: window not in [w for w, _ in self.user.client_windows()])

    def add_title_rule(self, rules, name, title):
        """Add in the rule list: the rule's name, the kind "after a title", on its page the title and ':'."""
        rule = self.opened_by(rules, 429, 52, self.language.caption("rules"))
        self.user.type(name)
        # "After a title" is the third of the five kinds.
        self.user.choose_in_list(rule, 243, 291, 2, 5)
        titles = self.user.wait_window(self.language.text("rules", "titles_caption"))
        self.user.type(title)
        self.user.key("Tab")
        self.user.type(":")
        self.user.key("Return")
        self.user.wait_gone(titles)
        self.closed_by(rule, 465, 533)

    def add_ruled_column(self, table, row, caption, rule_row):
        """Add in the table's dialog: the column's caption, then Rules... and the rule chosen for it."""
        prompt = self.opened_by(table, 509, 52, self.language.text("currentproperties", "column_prompt"))
        self.user.type(caption)
        self.user.key("Return")
        self.user.wait_gone(prompt)
        self.user.activate(table)
        self.user.choose_row(table, 119, 73 + 23 * row, "the column %r chosen" % caption)
        rules = self.opened_by(table, 509, 320, self.language.caption("listrules"))
        self.user.choose_row(rules, 69, 73 + 23 * rule_row, "the rule of row %d chosen" % rule_row)
        self.closed_by(rules, 429, 227)

    def table_output(self):
        """Project settings, Receiving: a table of two columns, the subject and the sender, each
        with its rule "after a title" made in the rule dialogs."""
        self.table_file = os.path.join(self.folder, "mail-table.csv")
        self.user.activate(self.main)
        self.user.key("ctrl+u")
        settings = self.user.wait_window(self.language.caption("currentproperties"))
        self.next_tab()
        self.next_tab()
        self.user.click_at(settings, 47, 278)
        table = self.opened_by(settings, 534, 278,
                               self.language.text("currentproperties", "build_table_caption"))
        rules = self.opened_by(table, 509, 320, self.language.caption("listrules"))
        self.add_title_rule(rules, "subj", "Subject")
        self.add_title_rule(rules, "from", "From")
        self.shot("table_rules")
        self.closed_by(rules, 429, 346)
        self.add_ruled_column(table, 0, "Subject", 0)
        self.add_ruled_column(table, 1, "From", 1)
        self.user.activate(table)
        self.user.click_at(table, 268, 390)
        self.user.type(self.table_file)
        self.shot("table_columns")
        self.closed_by(table, 407, 439)
        self.shot("settings_filtering")
        # OK: the first of the three buttons at the dialog's lower right.
        _, _, width, height = self.user.geometry(settings)
        self.closed_by(settings, width - 290, height - 31)

    def filtering(self):
        """The Filtering page's Start filtering, and the table file with every message's subject and sender."""
        self.user.activate(self.main)
        # The program lays out the page it shows when it next draws, after the events already
        # queued: a click sent before then lands where the page's button has not been put yet
        # (under load, Start filtering was never pressed). The page is drawn in steps, the place
        # of the Receiving page's list turning grey before the button shows there: the road
        # clicks once the button's label is drawn, and again while the button still shows
        # active and no box has come, as a user who sees nothing happen would.
        _, _, width, height = self.user.geometry(self.main)
        button = (width - 125, height - 75, 80, 24)
        before = self.user.pixels(self.main, *button)
        self.user.click_at(self.main, *self.tab_button(2))

        def button_drawn():
            now = self.user.pixels(self.main, *button)
            return now != before and shows_dark(now)

        wait_until("the Filtering page's button to be drawn", button_drawn)
        done = self.language.text("filtered", "done")
        self.click_until(self.main, width - 85, height - 63, "filtering to begin",
                         lambda: self.user.windows(done) or not shows_dark(self.user.pixels(self.main, *button)))
        box = self.user.wait_window(done, 120.0)
        self.shot("filtered")
        self.user.key("Return")
        self.user.wait_gone(box)
        if not os.path.exists(self.table_file):
            raise RoadFailure("filtering wrote no table " + self.table_file)
        # The table is written in the project's charset, the one chosen for its mail (UTF-8 with its mark).
        with open(self.table_file, "rb") as handle:
            charset = "utf-8-sig" if self.road["charset"] == "utf-8" else self.road["charset"]
            lines = handle.read().decode(charset).split("\r\n")
        expected = ['"Subject";"From"'] + sorted('"%s";"Отдел продаж <sales@example.test>"' % expected_subject(name)
                                                 for name, _, _ in RECIPIENTS)
        found = lines[:1] + sorted(line for line in lines[1:] if line)
        if found != expected:
            raise RoadFailure("the table file holds %r, expected %r" % (found, expected))

    def walk(self):
        self.wizard()
        self.project_settings()
        self.message()
        self.save_as()
        self.send()
        self.receive()
        self.table_output()
        self.filtering()


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    road = Road(os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3])
    started = time.monotonic()
    try:
        road.run()
    except Exception:  # noqa: BLE001 - every failure of the road is reported the same way
        traceback.print_exc()
        print("the road broke at stage %d; screenshots in %s" % (road.stage, road.artifacts))
        return 1
    print("the road held in %.0f s" % (time.monotonic() - started))
    shutil.rmtree(road.folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
