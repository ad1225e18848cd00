"""The window driver (tarndrive, tests/e2e/driver.py) against real windows: a small
program with one control of each kind (tests/win/tools/drivetarget.cpp) writes every
notification it receives to a file, and ends with 7 from its Finish button (after a
FINAL line with the state of each control) or with 3 when closed. Last, the engine's
own language form is answered through the driver."""
import os
import time

import pytest

from conftest import BUILD, Running, winpath
from driver import DriverError
from test_languages import build as build_language_setup

TARGET = BUILD / "win32" / "testtools" / "drivetarget.exe"

FINISH, EDIT, AGREE, LIST, COMBO, MEMO, TRACK, DISABLED, ASK, TREE = range(100, 110)


class Target:
    """One running drivetarget with a title of its own."""

    def __init__(self, tmp_path, env, driver):
        self.log = tmp_path / "target.log"
        self.title = f"Drive target {os.getpid()} {tmp_path.name}"
        self.run = Running(f'"{winpath(TARGET)}" "{winpath(self.log)}" "{self.title}"', env, tmp_path / "temp")
        self.driver = driver
        self.hwnd = driver.wait_window(self.title, pid=self.run.pid)
        self.wait_for("READY")

    def lines(self):
        """The notifications after start-up (creating the memo may report a scroll)."""
        text = self.log.read_text() if self.log.exists() else ""
        lines = text.splitlines()
        return lines[lines.index("READY") + 1:] if "READY" in lines else []

    def wait_for(self, line, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if line in (self.log.read_text().splitlines() if self.log.exists() else []):
                return
            time.sleep(0.05)
        raise AssertionError(f"{line!r} not in {self.lines()!r}")

    def finish(self):
        """Finish ends the program with 7; returns the FINAL line."""
        self.driver.click(self.hwnd, "Finish")
        self.driver.gone(self.hwnd)
        r = self.run.wait(60)
        assert r.returncode == 7, r.stdout + r.stderr
        final = [l for l in self.lines() if l.startswith("FINAL ")]
        assert len(final) == 1, self.lines()
        states, edit = final[0][6:].split(" edit=", 1)
        return dict(kv.split("=", 1) for kv in states.split(" ")) | {"edit": edit}


@pytest.fixture
def target(tmp_path, wine_env, driver):
    t = Target(tmp_path, wine_env, driver)
    yield t
    t.run.stop()


def test_wait_and_list_describe_the_window(target, driver):
    # A title with blanks, limited to the target's process: another process gets nothing.
    assert driver.wait_window(target.title, timeout=0.2) == target.hwnd
    with pytest.raises(DriverError, match="no window with the title"):
        driver.wait_window(target.title, timeout=0.3, pid=target.run.pid + 4)
    assert (target.hwnd, target.run.pid, "TarnDriveTarget", True, target.title) in driver.windows(target.run.pid)

    controls = {c.id: c for c in driver.controls(target.hwnd)}
    assert [(controls[i].cls, controls[i].text) for i in (FINISH, AGREE, COMBO)] == [
        ("Button", "&Finish"), ("Button", "I &agree"), ("ComboBox", "red")]
    assert controls[TRACK].cls == "msctls_trackbar32"
    assert controls[MEMO].text.startswith("Line 1 of the licence text\r\nLine 2")
    assert controls[MEMO].text.endswith("\r\nThe end.")
    assert controls[DISABLED].enabled is False and controls[FINISH].enabled is True
    assert controls[AGREE].check == 0 and controls[EDIT].check is None
    assert all(c.visible and c.parent == target.hwnd for c in controls.values())
    left, top, right, bottom = controls[FINISH].rect
    assert right - left > 50 and bottom - top > 15
    # Descendants by class and number, by text, by id.
    assert driver.text(target.hwnd, "Button#2") == "&Disabled"
    assert driver.text(target.hwnd, "combobox#1") == "red"
    assert driver.text(target.hwnd, "text=Ask") == "&Ask"
    with pytest.raises(DriverError, match="no control Button#9"):
        driver.text(target.hwnd, "Button#9")
    assert target.finish() == {"edit": "", "agree": "0", "list": "-1", "combo": "0", "memo_at_end": "0",
                               "track": "0", "tree": "Program:2/Core:2/Help:1/Samples:1"}
    assert target.lines() == ["BN_CLICKED 100",
                              "FINAL agree=0 list=-1 combo=0 memo_at_end=0 track=0 tree=Program:2/Core:2/Help:1/Samples:1 edit="]


def test_settext_types_into_an_edit_but_not_a_read_only_one(target, driver):
    driver.set_text(target.hwnd, EDIT, "two words\tand a tab")
    target.wait_for("EN_CHANGE 101 two words\tand a tab")
    assert driver.text(target.hwnd, "Edit#1") == "two words\tand a tab"
    with pytest.raises(DriverError, match="read-only"):
        driver.set_text(target.hwnd, MEMO, "replaced")
    assert driver.text(target.hwnd, MEMO).startswith("Line 1 ")
    assert target.finish()["edit"] == "two words\tand a tab"
    assert [l for l in target.lines() if l.startswith("EN_CHANGE")] == ["EN_CHANGE 101 two words\tand a tab"]


def test_select_notifies_like_a_user_choice(target, driver):
    assert driver.items(target.hwnd, LIST) == [("alpha", False), ("beta", False), ("gamma", False)]
    assert driver.items(target.hwnd, "ComboBox#1") == [("red", True), ("green", False), ("blue", False)]
    driver.select(target.hwnd, LIST, 2)
    target.wait_for("LBN_SELCHANGE 103 2 gamma")
    driver.select_text(target.hwnd, COMBO, "blue")
    target.wait_for("CBN_SELCHANGE 104 2 blue")
    assert driver.items(target.hwnd, LIST)[2] == ("gamma", True)
    assert driver.items(target.hwnd, COMBO)[2] == ("blue", True)
    assert driver.text(target.hwnd, COMBO) == "blue"
    with pytest.raises(DriverError, match="no entry 5"):
        driver.select(target.hwnd, COMBO, 5)
    with pytest.raises(DriverError, match="no list box"):
        driver.select(target.hwnd, EDIT, 0)
    with pytest.raises(DriverError, match="no button"):
        driver.click_id(target.hwnd, LIST)
    final = target.finish()
    assert (final["list"], final["combo"]) == ("2", "2")
    assert [l for l in target.lines() if "SELCHANGE" in l] == ["LBN_SELCHANGE 103 2 gamma",
                                                              "CBN_SELCHANGE 104 2 blue"]


def test_check_clicks_until_the_state_matches(target, driver):
    driver.check(target.hwnd, "text=I agree", True)
    driver.check(target.hwnd, AGREE, True)  # already checked: no click
    assert [c.check for c in driver.controls(target.hwnd) if c.id == AGREE] == [1]
    driver.check(target.hwnd, AGREE, False)
    driver.check(target.hwnd, AGREE, True)
    assert target.finish()["agree"] == "1"
    assert [l for l in target.lines() if l.startswith("BN_CLICKED 102")] == [
        "BN_CLICKED 102 1", "BN_CLICKED 102 0", "BN_CLICKED 102 1"]


def test_scroll_to_the_end_and_move_the_track_bar(target, driver):
    first, count = driver.scroll_end(target.hwnd, MEMO)
    assert count == 61 and 40 < first < 61
    assert driver.trackbar(target.hwnd, TRACK, 7) == 7
    target.wait_for("TRACKBAR 8 7")  # TB_ENDTRACK after TB_THUMBPOSITION
    assert driver.trackbar(target.hwnd, TRACK, 25) == 10  # the bar keeps to its range 0..10
    final = target.finish()
    assert (final["memo_at_end"], final["track"]) == ("1", "10")
    assert [l for l in target.lines() if l.startswith("TRACKBAR")] == [
        "TRACKBAR 4 7", "TRACKBAR 8 7", "TRACKBAR 4 10", "TRACKBAR 8 10"]


def test_tree_items_are_read_selected_and_checked(target, driver):
    items = driver.tree(target.hwnd, TREE)
    assert [(i.text, i.depth, i.checked, i.expanded) for i in items] == [
        ("Program", 0, True, True), ("Core", 1, True, False), ("Help", 1, False, False), ("Samples", 0, False, False)]
    driver.tree_select(target.hwnd, "SysTreeView32#1", "Help")
    target.wait_for("TVN_SELCHANGED Help")
    assert [i.text for i in driver.tree(target.hwnd, TREE) if i.selected] == ["Help"]
    driver.tree_check(target.hwnd, TREE, "Samples", True)
    driver.tree_check(target.hwnd, TREE, items[1].item, False)  # Core, by its handle
    driver.tree_check(target.hwnd, TREE, "Program", True)  # already checked: no click
    assert [i.checked for i in driver.tree(target.hwnd, TREE)] == [True, False, False, True]
    with pytest.raises(DriverError, match="no tree item"):
        driver.tree_select(target.hwnd, TREE, "Missing")
    assert target.finish()["tree"] == "Program:2/Core:1/Help:1/Samples:2"
    # Each check box took one mouse click.
    assert [l for l in target.lines() if l.startswith(("NM_CLICK", "TVN_"))] == [
        "TVN_SELCHANGED Help", "NM_CLICK 109", "NM_CLICK 109"]


def test_buttons_a_user_cannot_click_are_refused(target, driver):
    with pytest.raises(DriverError, match="disabled"):
        driver.click(target.hwnd, "Disabled")
    with pytest.raises(DriverError, match="no button"):
        driver.click(target.hwnd, "Nothing")
    target.finish()
    assert "BN_CLICKED 107" not in target.lines()


def test_a_message_box_inside_a_click_is_answered(target, driver):
    # The click runs a modal loop: the driver does not wait for it to end.
    assert driver.click_id(target.hwnd, ASK) == "busy"
    target.wait_for("BN_CLICKED 108")
    assert driver.answer_box("Driver question", "No", pid=target.run.pid) == "Proceed with the test?"
    target.wait_for("BOX 7")  # IDNO
    assert driver.boxes(target.run.pid) == []
    target.finish()


def test_boxes_lists_a_box_until_it_is_answered(target, driver):
    driver.click(target.hwnd, "&Ask")  # the text may be given with its accelerator
    deadline = time.monotonic() + 10
    while not driver.boxes(target.run.pid) and time.monotonic() < deadline:
        time.sleep(0.05)
    [(box, caption, text)] = driver.boxes(target.run.pid)
    assert (caption, text) == ("Driver question", "Proceed with the test?")
    driver.click(box, "Yes")
    target.wait_for("BOX 6")  # IDYES
    driver.gone(box)
    target.finish()


def test_close_ends_the_program(target, driver):
    assert driver.visible(target.hwnd)
    driver.close(target.hwnd)
    driver.gone(target.hwnd)
    assert not driver.visible(target.hwnd)
    r = target.run.wait(60)
    assert r.returncode == 3
    assert target.lines() == ["WM_CLOSE"]


def test_the_language_form_is_driven_to_its_second_language(make_setup, tmp_path, driver):
    setup, out = build_language_setup(make_setup, tmp_path)
    run = setup.start("", env={"LC_ALL": "C.UTF-8"})
    form = driver.wait_window("Select Setup Language", pid=run.pid)
    # An English user is offered the default language, French, first in the list.
    assert driver.items(form, "ComboBox#1") == [("French", True), ("German", False)]
    driver.select(form, "ComboBox#1", 1)
    driver.click(form, "OK")
    r = run.wait(120)
    assert r.returncode == 0, r.stdout + r.stderr
    assert out.read_bytes().decode("latin-1").rstrip("\r\n").split("|") == ["German", "Hallo", "Guten Tag"]
