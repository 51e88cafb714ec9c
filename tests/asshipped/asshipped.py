"""The program as shipped, driven from outside: its own virtual display with a
window manager, the built (or installed) program started as its own process
from a fresh home, keys, clicks and typing sent through the X server only
(xdotool), and every result read from files, servers and screenshots.

Windows are found by their titles from the language files and waited for
with bounds: nothing here sleeps for a fixed time instead of looking."""
import contextlib
import ctypes
import fcntl
import os
import random
import re
import shutil
import signal
import subprocess
import tempfile
import time
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
PEERS = os.path.join(os.path.dirname(HERE), "peers")

# A wait for a window or a state of the program ends a failure only. Under
# load on a fresh system the program took longer than 30 s to show its first
# window (every thread runnable, waiting for a processor).
WINDOW_BOUND = 120.0
POLL = 0.05


class RoadFailure(AssertionError):
    pass


class PointerProbe:
    """Asks the X server whether another program holds the pointer, through a
    connection of its own: a grab of the pointer that succeeds is let go at once."""

    GRAB_MODE_ASYNC = 1
    GRAB_SUCCESS = 0

    def __init__(self, display_name):
        self.name = display_name.encode()
        self.xlib = ctypes.CDLL("libX11.so.6")
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.xlib.XGrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint, ctypes.c_int,
                                           ctypes.c_int, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
        self.xlib.XUngrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

    def pointer_free(self):
        display = self.xlib.XOpenDisplay(self.name)
        if not display:
            return False
        try:
            status = self.xlib.XGrabPointer(display, self.xlib.XDefaultRootWindow(display), 0, 0,
                                            self.GRAB_MODE_ASYNC, self.GRAB_MODE_ASYNC, 0, 0, 0)
            if status == self.GRAB_SUCCESS:
                self.xlib.XUngrabPointer(display, 0)
                self.xlib.XSync(display, 0)
            return status == self.GRAB_SUCCESS
        finally:
            self.xlib.XCloseDisplay(display)


def wait_until(what, condition, bound=WINDOW_BOUND):
    """Looks at the condition until it gives a true value or the bound passes."""
    deadline = time.monotonic() + bound
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise RoadFailure("waited %.0f s for %s" % (bound, what))
        time.sleep(POLL)


def shows_dark(pixels):
    """Whether pixels (three bytes each, as User.pixels gives them) hold one in a dark
    colour: the label of an active button, where a greyed one or a bare page has none."""
    return any(max(pixels[i:i + 3]) < 100 for i in range(0, len(pixels) - 2, 3))


class Language:
    """The texts of one language file: window captions and their keys."""

    def __init__(self, path):
        self.path = path
        self.root = ElementTree.parse(path).getroot()

    def caption(self, window):
        for element in self.root.iter("window"):
            if element.get("id") == window:
                return element.get("caption")
        raise KeyError(window)

    def text(self, window, key):
        for element in self.root.iter("window"):
            if element.get("id") == window:
                for line in (element.text or "").splitlines():
                    name, _, value = line.strip().partition("=")
                    if name == key:
                        return value.replace("\\n", "\n")
        raise KeyError(window + "/" + key)

    def button(self, key):
        for line in (self.root.find("buttons").text or "").splitlines():
            name, _, value = line.strip().partition("=")
            if name == key:
                return value
        raise KeyError(key)


class Display:
    """An Xvfb of the road's own, with xfwm4 managing its windows."""

    def __init__(self, folder):
        self.folder = folder
        # Programs of the user's that live as long as the display (clipboard owners).
        self.helpers = []
        # A number drawn at random from a wide range (one in use is refused and
        # the display is started again): a number another server gave up a
        # moment ago may still see that server's clean-up or its last clients.
        for attempt in range(20):
            try:
                self._start()
                return
            except RoadFailure:
                self.close()
                if attempt == 19:
                    raise

    def _start(self):
        folder = self.folder
        self.manager = None
        self.bus = None
        # Without key repeat: on a busy machine xdotool's release of a key can
        # come later than the repeat delay, and the key would be typed twice.
        self.server = subprocess.Popen(
            ["Xvfb", ":%d" % random.randint(1000, 29999), "-displayfd", "1", "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp", "-r"],
            stdout=subprocess.PIPE, stderr=open(os.path.join(folder, "xvfb.log"), "wb"))
        line = self._read_line(self.server.stdout, 120.0)
        if not line.strip().isdigit():
            raise RoadFailure("Xvfb gave no display number")
        self.name = ":" + line.strip()
        self.env = {"DISPLAY": self.name, "PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8"}
        # A session bus, as a desktop session has: xfwm4 keeps its settings
        # behind it, and the program's toolkit its file chooser's. Without one
        # the toolkit tries to start a bus at every change of a setting and
        # fills the program's output with its warnings.
        wm_home = os.path.join(folder, "wm-home")
        runtime = os.path.join(folder, "session-runtime")
        os.makedirs(wm_home, exist_ok=True)
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            env=dict(self.env, HOME=wm_home, XDG_CONFIG_HOME=os.path.join(wm_home, ".config"),
                     XDG_RUNTIME_DIR=runtime),
            stdout=subprocess.PIPE, stderr=open(os.path.join(folder, "session-bus.log"), "wb"),
            start_new_session=True)
        address = self._read_line(self.bus.stdout, 60.0).strip()
        if not address:
            raise RoadFailure("the session bus gave no address")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.manager = subprocess.Popen(
            ["xfwm4", "--compositor=off", "--sm-client-disable"],
            env=dict(self.env, HOME=wm_home, XDG_CONFIG_HOME=os.path.join(wm_home, ".config")),
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(folder, "xfwm4.log"), "wb"),
            start_new_session=True)
        # Two minutes: the bound ends a failure only. Once, in a stall of the
        # machine's kernel workers of 46 s, the manager took longer than 30 s.
        wait_until("the window manager", lambda: b"window id" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
            capture_output=True).stdout, 120.0)

    @staticmethod
    def _read_line(stream, bound):
        import select
        line = b""
        deadline = time.monotonic() + bound
        while not line.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([stream], [], [], 0.2)
            if ready:
                chunk = os.read(stream.fileno(), 1)
                if not chunk:
                    break
                line += chunk
        return line.decode()

    def close(self):
        for helper in self.helpers:
            if helper.poll() is None:
                helper.terminate()
                helper.wait(10)
        self.helpers = []
        # The bus goes after the window manager and before the display.
        for process in (getattr(self, "manager", None), getattr(self, "bus", None), self.server):
            if process is None or process.poll() is not None:
                continue
            with contextlib.suppress(ProcessLookupError):
                if process is self.server:
                    process.terminate()
                else:
                    os.killpg(process.pid, signal.SIGTERM)
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                # Killed, a process still ends only once the kernel lets it
                # go: in the stall above, that took longer than 10 s.
                process.kill()
                process.wait(120)


class User:
    """What a user does at the display: keys, typing, clicks; and what a user
    sees: windows by title, and pictures of them."""

    def __init__(self, display, artifacts):
        self.display = display
        self.artifacts = artifacts
        os.makedirs(artifacts, exist_ok=True)

    def xdo(self, *arguments, check=True):
        result = subprocess.run(["xdotool"] + [str(a) for a in arguments], env=self.display.env,
                                capture_output=True, timeout=60)
        if check and result.returncode != 0:
            raise RoadFailure("xdotool %s: %s" % (" ".join(map(str, arguments)), result.stderr.decode()))
        return result.stdout.decode()

    def client_windows(self):
        """The top-level windows the window manager manages now, with their titles."""
        out = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST"], env=self.display.env,
                             capture_output=True, timeout=30).stdout.decode()
        found = []
        for window in re.findall(r"0x[0-9a-fA-F]+", out):
            # The UTF-8 title, as the toolkit sets it (xdotool's own search misses Cyrillic).
            name = subprocess.run(["xprop", "-id", window, "-notype", "_NET_WM_NAME"], env=self.display.env,
                                  capture_output=True, timeout=30).stdout.decode("utf-8", "replace")
            match = re.match(r'_NET_WM_NAME = "(.*)"\s*$', name, re.S)
            if match:
                found.append((int(window, 16), match.group(1).replace('\\"', '"')))
        return found

    def windows(self, title):
        """Managed windows whose whole title is the text."""
        return [window for window, name in self.client_windows() if name == title]

    def title_of(self, window):
        return self.xdo("getwindowname", window, check=False).strip()

    def wait_window(self, title, bound=WINDOW_BOUND):
        found = wait_until('the window "%s"' % title, lambda: self.windows(title), bound)
        window = found[-1]
        self.activate(window)
        return window

    def wait_gone(self, window, bound=WINDOW_BOUND):
        def gone():
            return window not in [w for w, _ in self.client_windows()]
        wait_until("window %d to close" % window, gone, bound)

    def activate(self, window):
        """The window made the active one, and the keyboard's focus with it: the window manager
        names the active window before it moves the focus, and a key sent in between goes to
        the window that had the focus (under load, the first character of a typed text)."""
        def active():
            if self.xdo("getactivewindow", check=False).strip() != str(window):
                self.xdo("windowactivate", window, check=False)
                return False
            return self.xdo("getwindowfocus", check=False).strip() == str(window)
        wait_until("window %d to take the focus" % window, active)

    def key(self, *keys):
        for k in keys:
            self.xdo("key", "--clearmodifiers", k)

    def type(self, text):
        """Typed key by key; text beyond ASCII is pasted instead (see paste)."""
        if not text.isascii():
            self.paste(text)
            return
        self.xdo("type", "--delay", "30", "--clearmodifiers", "--", text)

    def paste(self, text):
        """Copied in another program (xclip) and pasted with Ctrl+V, as a user with no
        Russian layout enters Russian text: characters typed through keys the keyboard
        map gains for them are lost now and then under load."""
        owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i"], env=self.display.env,
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The owner serves the text for as long as the program may ask for it:
        # it goes when another owner takes the clipboard, or with the display.
        self.display.helpers.append(owner)
        owner.stdin.write(text.encode("utf-8"))
        owner.stdin.close()
        wait_until("the clipboard to hold the text", lambda: subprocess.run(
            ["xclip", "-o", "-selection", "clipboard"], env=self.display.env, capture_output=True,
            timeout=30).stdout.decode("utf-8", "replace") == text)
        self.key("ctrl+v")

    def accept_chooser(self, chooser):
        """Return in the toolkit's file chooser, as a user presses it after typing
        there, until the chooser goes. The chooser takes a Return only once it
        has caught up with the keys: its Open or Save button, which Return
        presses, follows the typed field a moment after the field's last change,
        and stays greyed meanwhile when a part typed before (a folder) named no
        file; a Return then does nothing. A user who sees the chooser stay
        presses again, into the chooser."""
        for press in range(4):
            self.key("Return")
            try:
                self.wait_gone(chooser, 10.0 if press < 3 else WINDOW_BOUND)
                return
            except RoadFailure:
                if press == 3:
                    self.screenshot("chooser_stayed")
                    raise RoadFailure("the file chooser stayed after %d presses of Return" % (press + 1)) from None
            if chooser not in [window for window, _ in self.client_windows()]:
                return
            self.activate(chooser)

    def visible_top_windows(self):
        """The windows mapped on the root now, managed or not (a menu is not)."""
        out = self.xdo("search", "--onlyvisible", "--maxdepth", "1", "--name", "--class", "--classname", "", check=False)
        return set(out.split())

    def open_popup(self, window, x, y, what, under_pointer=True):
        """A click that opens a menu or list, and the window that shows it (under the
        pointer, as a drop-down list does; a menu of a menu bar opens below). The opened window is the sign that the program has the click; asking
        the X server whether the pointer is free (click_at) would be wrong here: a grab
        of the pointer held by that question at the moment the toolkit grabs it for
        the menu makes the toolkit give the menu up."""
        before = self.visible_top_windows()
        self.xdo("mousemove", "--window", window, x, y)
        self.xdo("click", 1)
        at = dict(line.split("=", 1) for line in self.xdo("getmouselocation", "--shell").split())
        px, py = int(at["X"]), int(at["Y"])

        def opened():
            for popup in self.visible_top_windows() - before:
                try:
                    left, top, width, height = self.geometry(popup)
                except RoadFailure:  # gone meanwhile
                    continue
                if not under_pointer or (left <= px < left + width and top <= py < top + height):
                    return popup
            return None
        return wait_until(what + " to open", opened)

    def open_menu_bar(self, window):
        """A click on the first menu of the window's menu bar, and the menu seen open."""
        self.open_popup(window, 20, 12, "the menu", under_pointer=False)

    def geometry(self, window):
        out = self.xdo("getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def click_at(self, window, x, y, button=1):
        """A click, and nothing more sent until the program has it. The window
        manager holds a click on a window it has not raised, and the pointer with
        it, until it has raised the window; keys sent meanwhile go straight to the
        window with the focus, ahead of the click (under load, text typed after a
        click into the editor went in before the caret moved). The click has
        reached the program once nobody holds the pointer, or once a menu or list
        it opened does."""
        before = self.visible_top_windows()
        self.xdo("mousemove", "--window", window, x, y)
        self.xdo("click", button)
        probe = PointerProbe(self.display.name)
        wait_until("the click at %d,%d in window %s to reach the program" % (x, y, window),
                   lambda: probe.pointer_free() or self.visible_top_windows() - before)

    def choose_in_list(self, window, x, y, row, rows):
        """A click on a drop-down list of the window, then a click on its row (from 0, of
        rows rows of one height). Keys sent to a list that has just opened can reach the
        window beneath it: the toolkit shows the list before it takes the keyboard, and
        under load a Down sent in between changed the choice of the list itself, so that
        the rule's kind came out one row short. A click on a row goes to the list's own
        window. The toolkit takes a release within half a second of the list's opening for
        the end of the click that opened it, and keeps the list: the click on the row
        comes later than that."""
        popup = self.open_popup(window, x, y, "the list")
        time.sleep(0.6)
        _, _, width, height = self.geometry(popup)
        self.xdo("mousemove", "--window", popup, width // 2, height * (2 * row + 1) // (2 * rows))
        self.xdo("click", 1)
        wait_until("the list to close after a click on its row %d" % row,
                   lambda: popup not in self.visible_top_windows())

    def choose_row(self, window, x, y, what):
        """A click on a row of one of the program's lists, until the row shows chosen.
        Such a list takes no click from the moment its rows change until the program
        has had nothing else to do, when it lays them out: under load, a click on the
        rule list of a dialog just opened came before that, was lost, and the column
        was given no rule. A user who does not see the row chosen clicks it again."""
        for attempt in range(4):
            self.click_at(window, x, y)
            try:
                wait_until(what, lambda: self.shows_chosen(window, x, y), 5.0 if attempt < 3 else WINDOW_BOUND)
                return
            except RoadFailure:
                if attempt == 3:
                    raise

    def shows_chosen(self, window, x, y):
        """Whether a band of the row around the point is drawn mostly in one strong
        colour, as the toolkit draws a chosen row (white text on blue here)."""
        band = self.pixels(window, max(x - 40, 0), max(y - 3, 0), 80, 6)
        counts = {}
        for i in range(0, len(band) - 2, 3):
            counts[band[i:i + 3]] = counts.get(band[i:i + 3], 0) + 1
        if not counts:
            return False
        colour, count = max(counts.items(), key=lambda item: item[1])
        return count * 3 * 2 >= len(band) and max(colour) - min(colour) >= 60

    def pixels(self, window, x, y, width, height):
        """What a part of the window shows now: three bytes a pixel, red, green, blue."""
        return subprocess.run(["import", "-display", self.display.name, "-window", str(window), "-crop",
                               "%dx%d+%d+%d" % (width, height, x, y), "-depth", "8", "rgb:-"],
                              capture_output=True, timeout=60).stdout

    def click_from_corner(self, window, dx, dy):
        """A click at a point given from the window's lower right corner."""
        _, _, width, height = self.geometry(window)
        self.click_at(window, width - dx, height - dy)

    def screenshot(self, stage):
        path = os.path.join(self.artifacts, stage + ".png")
        subprocess.run(["import", "-display", self.display.name, "-window", "root", path],
                       capture_output=True, timeout=60)
        return path


class ServerSet:
    """Real Postfix and Dovecot on loopback (tests/peers/mail-servers.sh): a
    set taken from the run's pool when ctest opened one, else started here."""

    def __init__(self, folder):
        pool = os.environ.get("VELLAMORA_SERVER_POOL", "")
        script = os.path.join(PEERS, "mail-servers.sh")
        self.lock = None
        self.own = not (pool and os.path.isdir(pool))
        if self.own:
            os.chmod(folder, 0o755)
            self.root = os.path.join(folder, "servers")
            self.values = self._start(script)
            return
        number = 0
        while self.lock is None:
            lock_file = os.path.join(pool, "mail-%d.lock" % number)
            handle = open(lock_file, "a+")
            try:
                fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except OSError:
                handle.close()
                number += 1
                continue
            # A lock the pool's closing removed while it was taken locks nothing.
            if os.path.exists(lock_file) and os.fstat(handle.fileno()).st_ino == os.stat(lock_file).st_ino:
                self.lock = handle
                self.root = os.path.join(pool, "mail-%d" % number)
            else:
                handle.close()
        values_file = os.path.join(self.root, "values")
        if os.path.exists(values_file) and subprocess.run(
                ["bash", script, "reset", self.root], capture_output=True, timeout=120).returncode == 0:
            self.values = self._parse(open(values_file).read())
            return
        subprocess.run(["bash", script, "stop", self.root], capture_output=True, timeout=120)
        shutil.rmtree(self.root, ignore_errors=True)
        self.values = self._start(script)
        with open(values_file, "w") as out:
            out.write("".join("%s=%s\n" % item for item in self.values.items()))

    def _start(self, script):
        started = subprocess.run(["bash", script, "start", self.root], capture_output=True, timeout=180)
        if started.returncode != 0:
            subprocess.run(["bash", script, "stop", self.root], capture_output=True, timeout=120)
            raise RoadFailure("the mail servers did not start:\n" + started.stdout.decode() +
                              started.stderr.decode())
        return self._parse(started.stdout.decode())

    @staticmethod
    def _parse(text):
        values = {}
        for line in text.splitlines():
            key, sep, value = line.partition("=")
            if sep and key and " " not in key:
                values[key] = value
        return values

    def maildir(self):
        return self.values["MAILDIR"]

    def delivered(self):
        new = os.path.join(self.maildir(), "new")
        cur = os.path.join(self.maildir(), "cur")
        files = []
        for folder in (new, cur):
            if os.path.isdir(folder):
                files += [os.path.join(folder, name) for name in os.listdir(folder)]
        return sorted(files, key=os.path.getmtime)

    def server_log(self):
        """The mail server's own account of what it took in and where it went."""
        path = os.path.join(self.root, "postfix", "postfix.log")
        return open(path, errors="replace").read() if os.path.exists(path) else "(no log)"

    def close(self):
        if self.own:
            subprocess.run(["bash", os.path.join(PEERS, "mail-servers.sh"), "stop", self.root],
                           capture_output=True, timeout=120)
        elif self.lock:
            self.lock.close()


class Program:
    """The program started as its own process from a fresh home."""

    def __init__(self, executable, home, display):
        self.executable = executable
        self.home = home
        self.config = os.path.join(home, ".config")
        self.env = dict(display.env, HOME=home, XDG_CONFIG_HOME=self.config,
                        XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"),
                        TMPDIR=os.path.join(home, "tmp"), LANG="C.UTF-8", NO_AT_BRIDGE="1")
        for folder in (home, self.env["TMPDIR"]):
            os.makedirs(folder, exist_ok=True)
        self.process = None

    @property
    def registry(self):
        return os.path.join(self.config, "vellamora", "registry.xml")

    def start(self, *arguments, cwd=None):
        """Started as a user starts it, the arguments (a project file) on its command line, from the
        home folder or from the folder given (as from a build folder)."""
        self.output = open(os.path.join(self.home, "output.txt"), "ab")
        self.process = subprocess.Popen([self.executable] + list(arguments), env=self.env, stdout=self.output,
                                        stderr=subprocess.STDOUT, cwd=cwd or self.home, start_new_session=True)

    def running(self):
        return self.process is not None and self.process.poll() is None

    def stacks(self):
        """Where each of the program's threads stands now: a road that waited in vain says
        whether the program was busy, waiting for input or waiting for itself. Each thread's
        state and kernel wait, and its whole stack where a debugger is at hand."""
        if not self.running():
            return ""
        pid = self.process.pid
        lines = ["the program's threads:"]
        for tid in sorted(os.listdir("/proc/%d/task" % pid), key=int):
            try:
                with open("/proc/%d/task/%s/stat" % (pid, tid)) as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
                with open("/proc/%d/task/%s/wchan" % (pid, tid)) as wchan:
                    waits_in = wchan.read().strip() or "-"
                with open("/proc/%d/task/%s/comm" % (pid, tid)) as comm:
                    name = comm.read().strip()
            except OSError:
                continue
            # State, then processor time in clock ticks (user, system).
            lines.append("  %s %s: %s, waits in %s, %s+%s ticks" % (tid, name, fields[0], waits_in, fields[11], fields[12]))
        gdb = shutil.which("gdb")
        if gdb:
            try:
                lines.append(subprocess.run([gdb, "-p", str(pid), "-batch", "-nx", "-ex", "thread apply all bt"],
                                            capture_output=True, timeout=120).stdout.decode("utf-8", "replace"))
            except subprocess.TimeoutExpired:
                lines.append("(the debugger did not answer within two minutes)")
        return "\n".join(lines)

    def wait_ended(self, bound=WINDOW_BOUND):
        wait_until("the program to end", lambda: not self.running(), bound)
        return self.process.returncode

    def stop(self):
        if self.running():
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(5)

    def set_user_value(self, name, data):
        """Changes one value of the user's settings file, as a user does in an editor."""
        tree = ElementTree.parse(self.registry)
        for key in tree.getroot().iter("key"):
            if key.get("name") == "Vellamora":
                for value in key.iter("value"):
                    if value.get("name") == name:
                        value.set("data", data)
                        tree.write(self.registry, encoding="UTF-8", xml_declaration=True)
                        return
        raise RoadFailure("no value %s in %s" % (name, self.registry))

    def user_value(self, name):
        """One value of the user's settings file as stored there; None when it has none."""
        tree = ElementTree.parse(self.registry)
        for key in tree.getroot().iter("key"):
            if key.get("name") == "Vellamora":
                for value in key.findall("value"):
                    if value.get("name") == name:
                        return value.get("data")
        return None

    def put_user_value(self, name, data, kind="string"):
        """Sets one value of the user's settings file, adding it when the file has none yet."""
        tree = ElementTree.parse(self.registry)
        for key in tree.getroot().iter("key"):
            if key.get("name") == "Vellamora":
                for value in key.findall("value"):
                    if value.get("name") == name:
                        value.set("data", data)
                        break
                else:
                    ElementTree.SubElement(key, "value", {"name": name, "type": kind, "data": data})
                tree.write(self.registry, encoding="UTF-8", xml_declaration=True)
                return
        raise RoadFailure("no program key in " + self.registry)

    def log(self):
        path = os.path.join(self.home, "output.txt")
        return open(path, errors="replace").read() if os.path.exists(path) else ""


def make_folder(prefix):
    base = os.environ.get("TMPDIR") or tempfile.gettempdir()
    folder = tempfile.mkdtemp(prefix=prefix, dir=base)
    os.chmod(folder, 0o755)
    return folder


def saved_message(project_file, while_written=False):
    """The message text the saved project holds, read from its cabinet; None
    for a cabinet still being written when asked so."""
    if while_written:
        try:
            return saved_message(project_file)
        except (RoadFailure, UnicodeDecodeError):
            return None
    folder = tempfile.mkdtemp(prefix="saved-project-", dir=os.path.dirname(project_file))
    try:
        unpacked = subprocess.run(["gcab", "-x", "-C", folder, project_file], capture_output=True, timeout=60)
        if unpacked.returncode != 0:
            raise RoadFailure("%s is no cabinet: %s" % (project_file, unpacked.stderr.decode()))
        path = os.path.join(folder, "docs", "message.txt")
        if not os.path.exists(path):
            raise RoadFailure("%s holds no message file" % project_file)
        data = open(path, "rb").read()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if data.startswith(b"\xef\xbb\xbf"):
        return data[3:].decode("utf-8")
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("cp1251")


def same_text(a, b):
    return a.replace("\r\n", "\n").strip() == b.replace("\r\n", "\n").strip()
