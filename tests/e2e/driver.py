"""The window driver of the end-to-end tests: a Python face for tarndrive.exe.

tarndrive runs under Wine in the tests' prefix and acts on the windows of the whole
Wine desktop, so a test can click through the engine's windows as a user would. It
reads one command per line (tab-separated fields) and answers one line, "OK ..." or
"ERR message"; commands that return records print them first and end with "OK end".
The protocol is described in tests/win/tools/tarndrive.cpp.

Window handles are ints here. A CHILD is an int (control id), "Class#n" (the n-th
descendant of that class, 1-based), "text=..." (the control with that text, "&"
removed) or a handle given as int via `handle(h)`.
"""
import queue
import subprocess
import threading
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
TARNDRIVE = ROOT / "build" / "win32" / "testtools" / "tarndrive.exe"

# Texts cross the pipe in the Windows ANSI code page of the prefix.
ENCODING = "cp1252"


class DriverError(Exception):
    """The driver answered ERR (the message is its text), or did not answer in time."""


def _escape(text):
    return str(text).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def _unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            i += 1
            c = {"t": "\t", "n": "\n", "r": "\r"}.get(text[i], text[i])
        out.append(c)
        i += 1
    return "".join(out)


def handle(h):
    """A window handle as a CHILD argument."""
    return f"0x{h:X}"


def _child(child):
    return str(child)


@dataclass
class Control:
    hwnd: int
    cls: str
    id: int
    parent: int
    visible: bool
    enabled: bool
    check: int  # BM_GETCHECK for buttons, None for other classes
    rect: tuple  # screen coordinates: left, top, right, bottom
    text: str


@dataclass
class TreeItem:
    item: int
    depth: int
    checked: object  # True or False for a check box, None without one (else the state image)
    selected: bool
    expanded: bool
    text: str


def _item(item):
    return handle(item) if isinstance(item, int) else str(item)


class Driver:
    """One running tarndrive.exe. Every method sends one command and waits for its
    answer; `timeout` (seconds) bounds that wait beyond the command's own time limit."""

    def __init__(self, env, exe=TARNDRIVE, timeout=30, desktop=None):
        self.timeout = timeout
        # desktop: "NAME,WIDTHxHEIGHT" runs the driver in that Wine virtual desktop,
        # where it sees the windows of the programs started in the same one.
        launcher = ["wine", "explorer", f"/desktop={desktop}"] if desktop else ["wine"]
        self.proc = subprocess.Popen(launcher + [str(exe)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, env=env)
        self._lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            self._lines.put(raw.decode(ENCODING, errors="replace").rstrip("\r\n"))
        self._lines.put(None)

    @property
    def alive(self):
        return self.proc.poll() is None

    def command(self, *fields, timeout=None):
        """Sends one command; returns (records, answer): the record lines split into
        fields, and the text after "OK" (without the blank). Raises DriverError on ERR."""
        if not self.alive:
            raise DriverError("the driver has ended")
        line = "\t".join(_escape(f) for f in fields) + "\n"
        self.proc.stdin.write(line.encode(ENCODING, errors="replace"))
        self.proc.stdin.flush()
        records = []
        while True:
            try:
                got = self._lines.get(timeout=timeout or self.timeout)
            except queue.Empty:
                self.stop()
                raise DriverError(f"no answer to {fields!r}") from None
            if got is None:
                raise DriverError(f"the driver ended during {fields!r}")
            if got == "OK" or got.startswith("OK "):
                return records, got[3:]
            if got.startswith("ERR"):
                raise DriverError(_unescape(got[4:]))
            records.append([_unescape(f) for f in got.split("\t")[1:]])

    def _call(self, *fields, timeout=None):
        return self.command(*fields, timeout=timeout)[1]

    # Windows

    def wait_window(self, title, timeout=20, pid=None):
        """The handle of a visible top-level window whose title contains `title`."""
        args = ["wait", title, int(timeout * 1000)] + ([pid] if pid else [])
        return int(self._call(*args, timeout=timeout + self.timeout), 0)

    def windows(self, pid=None):
        """Top-level windows: [(hwnd, pid, class, visible, title)]."""
        records, _ = self.command("windows", *([pid] if pid else []))
        return [(int(h, 0), int(p), c, v == "1", t) for h, p, c, v, t in records]

    def controls(self, hwnd):
        """Every descendant of the window, in EnumChildWindows order."""
        records, _ = self.command("list", handle(hwnd))
        out = []
        for h, cls, cid, parent, vis, ena, check, rect, text in records:
            out.append(Control(int(h, 0), cls, int(cid), int(parent, 0), vis == "1", ena == "1",
                               None if check == "-" else int(check), tuple(int(v) for v in rect.split(",")), text))
        return out

    def visible(self, hwnd):
        return self._call("visible", handle(hwnd)) == "1"

    def gone(self, hwnd, timeout=10):
        """Waits until the window is destroyed or hidden; DriverError if it stays."""
        self._call("gone", handle(hwnd), int(timeout * 1000), timeout=timeout + self.timeout)

    def lv_check(self, hwnd, child, index, state):
        """Sets the check box of list view item `index` (a check list box); returns the state after."""
        return self._call("lv-check", handle(hwnd), _child(child), int(index), 1 if state else 0) == "1"

    def close(self, hwnd):
        """The close box of the window's title bar (WM_SYSCOMMAND SC_CLOSE, posted)."""
        self._call("close", handle(hwnd))

    # Controls. Actions answer "" or "busy" (the target still handles it after one
    # second: a modal loop inside the click, or a window being destroyed).

    def text(self, hwnd, child):
        return _unescape(self._call("gettext", handle(hwnd), _child(child)))

    def items(self, hwnd, child):
        """Entries of a list box or combo box: [(text, selected)]."""
        records, _ = self.command("items", handle(hwnd), _child(child))
        return [(text, sel == "1") for _, sel, text in records]

    def click(self, hwnd, text):
        """Clicks the visible, enabled button whose text ("&" removed) is `text`."""
        return self._call("click", handle(hwnd), text)

    def click_id(self, hwnd, control_id):
        return self._call("clickid", handle(hwnd), control_id)

    def set_text(self, hwnd, child, text):
        return self._call("settext", handle(hwnd), _child(child), text)

    def select(self, hwnd, child, index):
        """Selects entry `index` of a list or combo box and notifies the parent."""
        return self._call("select", handle(hwnd), _child(child), index)

    def select_text(self, hwnd, child, text):
        texts = [t for t, _ in self.items(hwnd, child)]
        if text not in texts:
            raise DriverError(f"no entry {text!r} in {texts!r}")
        return self.select(hwnd, child, texts.index(text))

    def check(self, hwnd, child, state):
        """Clicks a check box or radio button until its state is `state` (bool)."""
        return self._call("check", handle(hwnd), _child(child), 1 if state else 0)

    def scroll_end(self, hwnd, child):
        """Scrolls to the end; for an edit: (first visible line, line count), else None."""
        answer = self._call("scroll-end", handle(hwnd), _child(child))
        return tuple(int(v) for v in answer.split("\t")) if answer else None

    def trackbar(self, hwnd, child, pos):
        """Moves a track bar and notifies the parent; returns the position it holds."""
        return int(self._call("trackbar", handle(hwnd), _child(child), pos))

    def tree(self, hwnd, child):
        """Items of a tree view, depth first: [TreeItem]."""
        records, _ = self.command("tree", handle(hwnd), _child(child))
        return [TreeItem(int(h, 0), int(depth), {0: None, 1: False, 2: True}.get(int(image), int(image)),
                         sel == "1", exp == "1", text) for h, depth, image, sel, exp, text in records]

    def tree_select(self, hwnd, child, item):
        """Selects a tree item, given by its text or its handle (int)."""
        return self._call("tree-select", handle(hwnd), _child(child), _item(item))

    def tree_check(self, hwnd, child, item, state):
        """Clicks a tree item's check box until it holds `state` (bool)."""
        return self._call("tree-check", handle(hwnd), _child(child), _item(item), 1 if state else 0)

    def tree_pictures(self, hwnd, child):
        """Items of a tree view with their images, depth first: [(text, depth, image, selected)]."""
        records, _ = self.command("tree-pictures", handle(hwnd), _child(child))
        return [(text, int(depth), int(image), sel == "1") for _, depth, image, _sel_image, sel, text in records]

    def tree_release(self, hwnd, child, item, press=False):
        """Posts a left button release at a tree item's icon (with `press`: a whole click)."""
        return self._call("tree-release", handle(hwnd), _child(child), _item(item), *(["press"] if press else []))

    def tree_key(self, hwnd, child, vk):
        """Posts a key press and release (virtual key `vk`) to a tree view."""
        return self._call("tree-key", handle(hwnd), _child(child), int(vk))

    def menu(self, key, timeout=10, pid=None):
        """Waits for a popup menu and gives it `key`: a mnemonic character, or "esc",
        "enter", "down", "up". Returns the menu window's handle."""
        args = ["menu", key, int(timeout * 1000)] + ([pid] if pid else [])
        return int(self._call(*args, timeout=timeout + self.timeout), 0)

    # Message boxes and dialog boxes (class "#32770")

    def boxes(self, pid=None):
        """Visible dialog-class windows: [(hwnd, caption, text)]."""
        records, _ = self.command("boxes", *([pid] if pid else []))
        return [(int(h, 0), caption, text) for h, caption, text in records]

    def answer_box(self, title, button, timeout=10, pid=None):
        """Waits for a box whose caption contains `title`, clicks `button`; returns its text."""
        args = ["answer-box", title, button, int(timeout * 1000)] + ([pid] if pid else [])
        return _unescape(self._call(*args, timeout=timeout + self.timeout).split("\t", 1)[1])

    # Progress bars

    def progress(self, hwnd, child):
        """A progress bar's state: (position, minimum, maximum, marquee style as bool)."""
        pos, low, high, marquee = self._call("progress", handle(hwnd), _child(child)).split("\t")
        return int(pos), int(low), int(high), marquee == "1"

    def stop(self):
        if self.alive:
            try:
                self.proc.stdin.write(b"quit\n")
                self.proc.stdin.flush()
                self.proc.wait(timeout=10)
            except (OSError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()


class LazyDriver:
    """The pytest fixture's driver: started on first use, restarted when it ended
    (a command that timed out stops it), stopped at the end of the session."""

    def __init__(self, env):
        self._env = env
        self._driver = None

    def __getattr__(self, name):
        if self._driver is None or not self._driver.alive:
            self._driver = Driver(self._env)
        return getattr(self._driver, name)

    def stop(self):
        if self._driver is not None:
            self._driver.stop()
            self._driver = None
