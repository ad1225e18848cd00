"""The feature tree and the component list of a live wizard page under Wine, driven
as a user would: the popup menu opened by a mouse release over the selected node's
icon and by the context-menu key, its items chosen by their mnemonics, check marks
of the component list changed. What the user chose reaches the script: it reads the
component states (Get Component State) and writes them to a file."""
import time

import pytest

from conftest import winpath
from driver import DriverError

SUFFIX = " - Tarnwickdale Wizard"
VK_APPS = 93
TREE = "SysTreeView32#1"
LIST = "SysListView32#1"


def page(caption, body):
    return ("object F: TPoolTemplate\n  BorderStyle = bsDialog\n"
            f"  Caption = '{caption}'\n  ClientWidth = 420\n  ClientHeight = 260\n"
            "  object Next: TButton\n    Left = 330\n    Top = 225\n    Width = 75\n    Height = 25\n"
            "    Caption = 'Next'\n    Tag = 1\n  end\n"
            "  object Description: TStaticText\n    Left = 230\n    Top = 10\n    Width = 180\n    Height = 40\n"
            "    Tag = 2\n  end\n"
            "  object Required: TStaticText\n    Left = 230\n    Top = 60\n    Width = 180\n    Height = 20\n"
            "    Tag = 4\n  end\n" + body + "end\n")


TREE_PAGE = page("Features", "  object Tree: TTreeView\n    Left = 10\n    Top = 10\n    Width = 210\n"
                             "    Height = 200\n    Tag = 1\n  end\n")
LIST_PAGE = page("Components", "  object List: TCheckListBox\n    Left = 10\n    Top = 10\n    Width = 210\n"
                               "    Height = 200\n    Tag = 1\n  end\n")

COMPONENTS = ('Define Component: Tools, FALSE, "The tools"\n'
              "Define Component: Tools\\Viewer, FALSE, Viewer\n"
              "Define Component: Tools\\Editor, FALSE, Editor\n"
              "Define Component: ToolsExtra, TRUE, Extra\n"
              "Define Component: Docs, TRUE, Manuals\n"
              "Define Component: Locked, TRUE, Locked\n"
              "Set Component Choice: Tools\\Editor, FALSE\n"
              "Set Component Choice: Locked, FALSE\n")
NAMES = ["Tools", "Tools\\Viewer", "Tools\\Editor", "ToolsExtra", "Docs", "Locked"]


def script(form, before=""):
    reads = "".join(f"Get Component State: {n}, S{i}\n" for i, n in enumerate(NAMES))
    written = "|".join(f"$S{i}$" for i in range(len(NAMES)))
    return (COMPONENTS + before + "Wizard Loop:\n"
            f"  Display Dialog: {form}, R, , , , \n"
            "End\n" + reads + f'Write to Text File: "$OUT$", "{written}", FALSE\n')


def states(path):
    return dict(zip(NAMES, (v == "TRUE" for v in path.read_text().strip().split("|"))))


def pictures(driver, w):
    return {text: image for text, _, image, _ in driver.tree_pictures(w, TREE)}


def wait_pictures(driver, w, want, timeout=10):
    end = time.time() + timeout
    while True:
        got = pictures(driver, w)
        if all(got.get(k) == v for k, v in want.items()) or time.time() > end:
            return got
        time.sleep(0.1)


def test_feature_tree_popup_menu(make_setup, driver, tmp_path):
    setup = make_setup(script("Features", "Set Component Visibility: ToolsExtra, FALSE\n"
                                          "Set Component Space: Tools\\Viewer, 2048\n"),
                       files={"Features.txt": TREE_PAGE}, extra="form: Features.txt\n")
    out = tmp_path / "states.txt"
    run = setup.start(f"OUT={winpath(out)}")
    w = driver.wait_window("Features" + SUFFIX, pid=run.pid)
    # Built from the names: one root Tools with its two children, the hidden ToolsExtra
    # left out; picture 1 for the selected components; every node expanded, the first
    # one selected and described.
    items = driver.tree(w, TREE)
    assert [(i.text, i.depth) for i in items] == [("Tools", 0), ("Viewer", 1), ("Editor", 1), ("Docs", 0),
                                                  ("Locked", 0)]
    assert items[0].expanded and items[0].selected
    assert all(i.checked is None for i in items), "pictures are images, not check boxes"
    assert pictures(driver, w) == {"Tools": 0, "Viewer": 0, "Editor": 0, "Docs": 1, "Locked": 1}
    assert driver.text(w, "Static#1") == "The tools"
    assert driver.text(w, "Static#2") == "0 bytes"

    # A mouse release over the selected node's icon opens the menu; "Entire feature will
    # be installed" selects Tools and Viewer, the fixed Editor keeps its state.
    driver.tree_release(w, TREE, "Tools")
    driver.menu("e", pid=run.pid)
    assert wait_pictures(driver, w, {"Tools": 1, "Viewer": 1}) == {"Tools": 1, "Viewer": 1, "Editor": 0, "Docs": 1,
                                                                   "Locked": 1}
    assert driver.text(w, "Static#2") == "2,048 bytes", "the space required follows the choice"

    # The context-menu key on Docs: "Entire feature will be unavailable".
    driver.tree_select(w, TREE, "Docs")
    assert driver.text(w, "Static#1") == "Manuals"
    driver.tree_key(w, TREE, VK_APPS)
    driver.menu("u", pid=run.pid)
    assert wait_pictures(driver, w, {"Docs": 0})["Docs"] == 0

    # A fixed component, itself or through its parent, opens no menu.
    for fixed in ("Editor", "Locked"):
        driver.tree_select(w, TREE, fixed)
        driver.tree_key(w, TREE, VK_APPS)
        with pytest.raises(DriverError, match="no popup menu"):
            driver.menu("esc", timeout=1.5, pid=run.pid)

    # The "only" item on Viewer, once more through the mouse, after unselecting Tools.
    driver.tree_select(w, TREE, "Tools")
    driver.tree_key(w, TREE, VK_APPS)
    driver.menu("u", pid=run.pid)
    assert wait_pictures(driver, w, {"Tools": 0, "Viewer": 0})["Viewer"] == 0
    # A whole click on Viewer's icon selects it, then opens the menu.
    driver.tree_release(w, TREE, "Viewer", press=True)
    driver.menu("i", pid=run.pid)
    assert wait_pictures(driver, w, {"Viewer": 1, "Tools": 1}) == {"Tools": 1, "Viewer": 1, "Editor": 0, "Docs": 0,
                                                                   "Locked": 1}

    driver.click(w, "Next")
    r = run.wait(120)
    assert r.returncode == 0, r.stdout + r.stderr
    assert states(out) == {"Tools": True, "Tools\\Viewer": True, "Tools\\Editor": False, "ToolsExtra": True,
                           "Docs": False, "Locked": True}


def test_component_list_marks(make_setup, driver, tmp_path):
    setup = make_setup(script("Components", "Set Component Visibility: ToolsExtra, FALSE\n"
                                            "Set Component State: Tools, TRUE\n"
                                            "Set Component State: Tools\\Viewer, TRUE\n"),
                       files={"Components.txt": LIST_PAGE}, extra="form: Components.txt\n")
    out = tmp_path / "states.txt"
    run = setup.start(f"OUT={winpath(out)}")
    w = driver.wait_window("Components" + SUFFIX, pid=run.pid)
    # Top-level components only, the hidden ToolsExtra left out: Tools, Docs, Locked.
    # Unchecking Tools unselects every component whose name begins with Tools, the
    # hidden ToolsExtra included; a fixed component's mark snaps back.
    assert driver.lv_check(w, LIST, 0, False) is False
    assert driver.lv_check(w, LIST, 2, False) is True, "Locked is fixed"
    assert driver.lv_check(w, LIST, 1, False) is False
    driver.click(w, "Next")
    r = run.wait(120)
    assert r.returncode == 0, r.stdout + r.stderr
    assert states(out) == {"Tools": False, "Tools\\Viewer": False, "Tools\\Editor": False, "ToolsExtra": False,
                           "Docs": False, "Locked": True}
