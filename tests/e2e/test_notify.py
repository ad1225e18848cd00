"""Message boxes, balloons, the notification-area icon and the start-up forms under
Wine, driven as a user would: a question answered No, a silent run that leaves the
answer alone, a dialog deferred while the wizard sits in the notification area and
shown when the icon is clicked, a balloon on a virtual desktop, and the splash and
preparing forms seen while a setup with many dialogs starts."""
import struct
import subprocess
import time

import pytest

from conftest import TARNRUN, winpath
from driver import Driver, DriverError

SUFFIX = " - Tarnwickdale Wizard"
TRAY_CALLBACK = 0x8000 + 0x154  # the icon's mouse messages to its owner window (WM_APP + 0x154)
WM_LBUTTONUP = 0x202


def page(caption, modal_buttons=True):
    text = ("object F: TPoolTemplate\n  BorderStyle = bsDialog\n"
            f"  Caption = '{caption}'\n  ClientWidth = 400\n  ClientHeight = 200\n")
    if modal_buttons:
        text += ("  object Next: TButton\n    Left = 230\n    Top = 160\n    Width = 75\n    Height = 25\n"
                 "    Caption = 'Next'\n    Tag = 1\n  end\n")
    return text + "end\n"


def bitmap(width, height):
    """A 24-bit bottom-up BMP with a colour gradient."""
    row = b"".join(bytes((x % 256, (x * 3) % 256, 200)) for x in range(width))
    row += b"\0" * ((4 - len(row) % 4) % 4)
    pixels = row * height
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


QUESTION = ('Set Variable: ANSWER, "UNTOUCHED"\n'
            'MessageBox: "Question from $TITLE$", "Install the extras?", 1, 4, ANSWER\n'
            'Write to Text File: "$OUT$", "$ANSWER$", FALSE\n')


def test_message_box_answered_no_stores_no(make_setup, driver, tmp_path):
    s = make_setup(QUESTION)
    out = tmp_path / "answer.txt"
    run = s.start(f"OUT={winpath(out)}")
    text = driver.answer_box("Question from Test Product", "&No", timeout=60, pid=run.pid)
    assert "Install the extras?" in text
    r = run.wait(120)
    assert r.returncode == 0, r.stdout + r.stderr
    assert out.read_text().strip() == "NO"


def test_message_box_in_silent_mode_leaves_the_variable(make_setup, tmp_path):
    s = make_setup(QUESTION)
    out = tmp_path / "answer.txt"
    r = s.run(f"/S OUT={winpath(out)}")
    assert r.returncode == 0, r.stdout + r.stderr
    assert out.read_text().strip() == "UNTOUCHED"


def tray_window(driver, pid, timeout=60):
    """The engine's hidden window that owns its notification-area icon."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        for hwnd, _pid, cls, _visible, _caption in driver.windows(pid):
            if cls == "TTarnTrayWindow":
                return hwnd
        time.sleep(0.2)
    raise AssertionError("the engine has no notification-area window")


def visible_titles(driver, pid):
    return [caption for _h, _p, _c, visible, caption in driver.windows(pid) if visible]


def test_dialog_deferred_in_the_tray_shows_on_the_icon_click(make_setup, driver, tmp_path):
    script = ("Display Dialog: P, RP, FALSE, , , \n"
              'System Tray: TRUE, FALSE, true, \n'  # only the first acts: "true" is not "TRUE"
              "Display Dialog: B, RB, TRUE, , , \n"
              'Write to Text File: "$OUT$", "$RB$", FALSE\n')
    s = make_setup(script, files={"P.txt": page("Progress", False), "B.txt": page("Page B")},
                   extra="form: P.txt\nform: B.txt\n")
    out = tmp_path / "result.txt"
    run = s.start(f"OUT={winpath(out)}")
    tray = tray_window(driver, run.pid)
    time.sleep(2)
    shown = visible_titles(driver, run.pid)
    assert not any("Page B" in t for t in shown), "the deferred dialog showed by itself"
    assert not any("Progress" in t for t in shown), "the wizard did not go to the tray"
    driver.command("post", handle(tray), TRAY_CALLBACK, 0, WM_LBUTTONUP)
    b = driver.wait_window(f"Page B{SUFFIX}", timeout=30, pid=run.pid)
    driver.click(b, "Next")
    r = run.wait(120)
    assert r.returncode == 0, r.stdout + r.stderr
    assert out.read_text().strip() == "NEXT"


def handle(h):
    return str(int(h, 0)) if isinstance(h, str) else str(h)


def many_dialogs(make_setup, count=120):
    """A setup that preloads `count` dialogs (never displayed) with a splash picture
    beside it, so that start-up lasts long enough for the forms to be seen; the
    script then shows one page, "Last"."""
    script = "".join(f"Display Dialog: D{i}, R{i}, TRUE, , , \n" for i in range(count))
    files = {f"D{i}.txt": page(f"Dialog {i}") for i in range(count)}
    files["L.txt"] = page("Last")
    s = make_setup("GoTo Label: done\n" + script + "Label: done\nDisplay Dialog: L, RL, TRUE, , , \n", files=files,
                   extra="".join(f"form: D{i}.txt\n" for i in range(count)) + "form: L.txt\n")
    (s.folder / "setup.bmp").write_bytes(bitmap(200, 100))
    return s


def test_splash_and_preparing_forms_during_start_up(make_setup, driver):
    s = many_dialogs(make_setup)
    run = s.start()
    records, _ = driver.command("wait-classes", 120000, 0, "TSetupSplash", "TSetupInit", timeout=150)
    seen = {r[0]: r for r in records}
    assert seen["TSetupInit"][2] == "Tarnwickdale Wizard"
    left, top, right, bottom = (int(v) for v in seen["TSetupSplash"][3].split(","))
    assert (right - left, bottom - top) == (200, 100)
    # The splash is centred, so the screen is twice its offset plus its size; the
    # preparing form stands below its middle, pulled back from the screen's edges.
    screen_w, screen_h = 2 * left + 200, 2 * top + 100
    pl, pt, pr, pb = (int(v) for v in seen["TSetupInit"][3].split(","))
    width, height = pr - pl, pb - pt
    assert pl == min(left + 100 + 50, screen_w - width - 25)
    assert pt == min(top + 100 + 25, screen_h - height - 45)
    # Both are gone once the script runs.
    last = driver.wait_window(f"Last{SUFFIX}", timeout=60, pid=run.pid)
    assert not [w for w in driver.windows(run.pid) if w[2] in ("TSetupSplash", "TSetupInit")]
    driver.click(last, "Next")
    r = run.wait(120)
    assert r.returncode == 0, r.stdout + r.stderr


@pytest.mark.parametrize("switch", ["/S", "/update"])
def test_no_start_up_forms_silent_or_updating(make_setup, driver, switch):
    s = many_dialogs(make_setup)
    run = s.start(switch)
    with pytest.raises(DriverError, match="never seen"):
        driver.command("wait-classes", 10000, 0, "TSetupSplash", "TSetupInit", timeout=30)
    if switch == "/update":  # not silent: the script's page shows
        driver.click(driver.wait_window(f"Last{SUFFIX}", timeout=60, pid=run.pid), "Next")
    assert run.wait(120).returncode == 0


def test_balloon_on_a_virtual_desktop(make_setup, wine_env, tmp_path):
    """The balloon shows at the icon in the virtual desktop's notification area: the
    shell's balloon window is up while the script waits on the next page, and the
    screenshot of the desktop is taken meanwhile. Its texts are far longer than the
    record's fields, and its time-out is not a number: neither stops the script."""
    long_text = "Balloon text that is far too long for the record. " * 20
    long_title = "Balloon title $TITLE$ " * 10
    script = (f'MessageBalloon: "{long_title}", "{long_text}", 0, not-a-number\n'
              "Display Dialog: B, RB, TRUE, , , \n")
    s = make_setup(script, files={"B.txt": page("Page B")}, extra="form: B.txt\n")
    temp = tmp_path / "vtemp"
    temp.mkdir()
    env = dict(wine_env)
    env["TARNRUN_CMDLINE"] = f'"{winpath(s.exe)}"'
    desktop = "tarnnotify,640x480"
    shot = tmp_path / "balloon.png"
    # The driver's start makes the desktop, and the setup starts in it once the driver
    # answers: two programs starting the same new desktop at once may lose one of them.
    desk = Driver(wine_env, desktop=desktop)
    desk.windows()
    proc = subprocess.Popen(["wine", "explorer", f"/desktop={desktop}", str(TARNRUN), f"TEMP={winpath(temp)}",
                             f"TMP={winpath(temp)}"], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        desk.wait_window(f"Page B{SUFFIX}", timeout=60)
        # The shell puts the balloon up a moment after it was asked to.
        balloons = []
        for _ in range(100):
            balloons = [w for w in desk.windows() if w[2] == "tooltips_class32" and w[3]]
            if balloons:
                break
            time.sleep(0.1)
        assert balloons, "no balloon window is shown"
        time.sleep(0.5)  # painted
        subprocess.run(["import", "-window", "root", str(shot)], check=True, timeout=60)
    finally:
        desk.stop()
        subprocess.run(["wine", "taskkill", "/F", "/IM", "setup.exe"], env=wine_env, capture_output=True, timeout=60)
        try:
            proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        # Wine keeps the virtual desktop's 640x480 as the screen size of the prefix's
        # later programs until its server ends: end it, later tests see the real screen.
        subprocess.run(["wineserver", "-k"], env=wine_env, capture_output=True, timeout=60)
        subprocess.run(["wineserver", "-w"], env=wine_env, capture_output=True, timeout=60)
    assert shot.stat().st_size > 1000
    info = subprocess.run(["identify", "-format", "%w %h %k", str(shot)], capture_output=True, text=True, check=True)
    width, height, colours = (int(v) for v in info.stdout.split())
    assert width >= 640 and height >= 480
    assert colours > 2  # a painted desktop, not an empty screen


def test_balloon_of_its_own_before_windows_2000(make_setup, driver, wine_env, tmp_path):
    """A system that reports Windows 98 (Wine's per-program version) draws no
    balloons: the engine shows its own balloon window, with the title, until the
    time-out (10 s at the least) ends it."""
    exe = "oldballoon"
    key = f"HKCU\\Software\\Wine\\AppDefaults\\{exe}.exe"
    subprocess.run(["wine", "reg", "add", key, "/v", "Version", "/d", "win98", "/f"], env=wine_env,
                   capture_output=True, check=True)
    try:
        s = make_setup('MessageBalloon: "Old shell", "Drawn by the engine itself", 1, 5\n'
                       "Display Dialog: B, RB, TRUE, , , \n",
                       files={"B.txt": page("Page B")}, extra="form: B.txt\n", output=exe)
        run = s.start()
        w = driver.wait_window(f"Page B{SUFFIX}", pid=run.pid)
        balloons = [t for t in driver.windows(pid=run.pid) if t[2] == "TTarnBalloon" and t[3]]
        assert balloons and balloons[0][4] == "Old shell", driver.windows(pid=run.pid)
        driver.click(w, "Next")
        r = run.wait(120)
        assert r.returncode == 0, r.stdout + r.stderr
    finally:
        subprocess.run(["wine", "reg", "delete", key, "/f"], env=wine_env, capture_output=True)
