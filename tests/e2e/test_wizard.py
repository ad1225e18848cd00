"""The live wizard under Wine, clicked through by the window driver as a user would:
a three-page wizard loop (Next, Back, a confirmed Cancel, a skipped page, a custom
button), the caption's product suffix, and the example product's licence,
destination and options pages. Results are checked through the files the scripts
write, never by reading the engine's memory."""
import pytest

from conftest import ROOT, winpath

SUFFIX = " - Tarnwickdale Wizard"


def page(caption, body=""):
    text = ("object F: TPoolTemplate\n  BorderStyle = bsDialog\n"
            f"  Caption = '{caption}'\n  ClientWidth = 400\n  ClientHeight = 200\n")
    for name, label, left, tag in [("btnRepair", "Repair", 10, 5), ("Back", "Back", 150, 2), ("Next", "Next", 230, 1),
                                   ("Cancel", "Cancel", 310, 3)]:
        text += (f"  object {name}: TButton\n    Left = {left}\n    Top = 160\n    Width = 75\n    Height = 25\n"
                 f"    Caption = '{label}'\n    Tag = {tag}\n  end\n")
    return text + body + "end\n"


THREE_PAGES = ('Set Variable: SKIPB, "$SKIP$"\n'  # SKIP comes from the command line
               "Wizard Loop:\n"
               "  Display Dialog: A, RA, , , , \n"
               "  Display Dialog: B, RB, , SKIPB, , TRUE\n"
               "  Display Dialog: C, RC, , , , \n"
               "End\n"
               'Write to Text File: "$OUT$", "$RA$|$RB$|$RC$", FALSE\n')


def three_pages(make_setup):
    return make_setup(THREE_PAGES, files={f"{n}.txt": page(f"Page {n}") for n in "ABC"},
                      extra="".join(f"form: {n}.txt\n" for n in "ABC"))


def click_through(setup, driver, tmp_path, clicks, skip_b=False):
    """Runs the setup and plays `clicks`, (page, button) pairs, in order; a Cancel is
    confirmed in the question box. Returns what the script wrote."""
    out = tmp_path / "results.txt"
    out.unlink(missing_ok=True)
    run = setup.start(f'OUT={winpath(out)} SKIP={"TRUE" if skip_b else "FALSE"}')
    for name, button in clicks:
        w = driver.wait_window(f"Page {name}{SUFFIX}", pid=run.pid)
        driver.click(w, button)
        if button == "Cancel":
            text = driver.answer_box("Tarnwickdale Wizard", "&Yes", pid=run.pid)
            assert "cancel" in text.lower()
        # The page hides once the next one shows (slowly without a window manager); a page
        # shown again later is the same window, so wait for this one to go first.
        driver.gone(w, timeout=15)
    r = run.wait(120)
    assert r.returncode == 0, r.stdout + r.stderr
    return out.read_text().strip()


@pytest.mark.parametrize("clicks,skip_b,written", [
    ([("A", "Next"), ("B", "Next"), ("C", "Next")], False, "NEXT|NEXT|NEXT"),
    # Back on B shows A again; Back on A leaves the loop with BACK.
    ([("A", "Next"), ("B", "Back"), ("A", "Back")], False, "BACK|BACK|$RC$"),
    # A confirmed Cancel on B leaves at once.
    ([("A", "Next"), ("B", "Cancel")], False, "NEXT|CANCEL|$RC$"),
    # B is passed over in both directions.
    ([("A", "Next"), ("C", "Back"), ("A", "Next"), ("C", "Next")], True, "NEXT|$RB$|NEXT"),
    # A custom button stores its upper-cased name and goes on in the direction of travel.
    ([("A", "Next"), ("B", "Repair"), ("C", "Next")], False, "NEXT|BTNREPAIR|NEXT"),
], ids=["next", "back", "cancel", "skipped", "custom"])
def test_three_page_wizard(make_setup, driver, tmp_path, clicks, skip_b, written):
    assert click_through(three_pages(make_setup), driver, tmp_path, clicks, skip_b) == written


def accept_licence(driver, lic):
    """Scrolls the licence to its end and accepts it. The page may still be busy hiding
    the previous one (about 2 s on a display without a window manager): the choice is
    waited for."""
    import time
    for _ in range(50):
        # A scroll made while the page is still being set up can be undone by the
        # focus it gets when it shows: scroll again until the choice opens.
        driver.scroll_end(lic, "Edit#1")
        if {c.text: c for c in driver.controls(lic)}["I &accept the agreement"].enabled:
            break
        time.sleep(0.2)
    driver.check(lic, "text=I accept the agreement", True)


def test_example_pages_write_what_the_user_chose(example, driver, tmp_path):
    run = example.start()
    w = driver.wait_window("Welcome to Hello World", pid=run.pid)
    assert driver.text(w, "text=< Back") == "< &Back"
    driver.click(w, "Next >")
    lic = driver.wait_window("Licence agreement" + SUFFIX, pid=run.pid)
    # Back to the welcome page and forward again: its caption has the suffix exactly once.
    driver.click(lic, "< Back")
    # The welcome page shows first, then the licence hides (slowly without a window
    # manager): the same licence window shows again later, so wait for it to go.
    driver.gone(lic, timeout=10)
    w = driver.wait_window("Welcome to Hello World", pid=run.pid)
    titles = [t for (_, _, cls, visible, t) in driver.windows(pid=run.pid) if cls == "TarnDialog" and visible]
    assert "Welcome to Hello World" + SUFFIX in titles
    assert all(t.count(SUFFIX) == 1 for t in titles), titles
    # A close request by the title bar never closes a wizard page.
    driver.close(w)
    assert driver.visible(w)
    driver.click(w, "Next >")
    lic = driver.wait_window("Licence agreement" + SUFFIX, pid=run.pid)
    by_text = {c.text: c for c in driver.controls(lic)}
    assert not by_text["I &accept the agreement"].enabled, "not before the licence was read"
    assert not by_text["&Next >"].enabled
    assert "HELLO WORLD LICENCE AGREEMENT" in driver.text(lic, "Edit#1"), "license.txt from the support folder"
    accept_licence(driver, lic)
    driver.click(lic, "Next >")
    dest = driver.wait_window("Destination folder" + SUFFIX, pid=run.pid)
    assert driver.text(dest, "Edit#1") == "C:\\Program Files (x86)\\Hello World\\"
    assert "KB" in by_text_of(driver, dest)["Space required:"]
    driver.set_text(dest, "Edit#1", "C:\\Apps\\Hello\\")
    driver.click(dest, "Next >")
    opts = driver.wait_window("Options" + SUFFIX, pid=run.pid)
    driver.check(opts, "text=Install the extra notes", False)
    driver.click(opts, "Next >")
    fin = driver.wait_window("Completing the setup of Hello World" + SUFFIX, pid=run.pid)
    driver.click(fin, "Finish")
    r = run.wait(120)
    assert r.returncode == 0, r.stdout + r.stderr
    result = (example.temp / "hello-result.txt").read_text()
    assert "TARGETDIR=C:\\Apps\\Hello\\" in result
    assert "EXTRAS=FALSE, STARTMENU=TRUE" in result
    assert "INSTALL=COMPLETE" in result, "the choices were installed"


def by_text_of(driver, w):
    """Static texts by the label left of them: {label text: the next static's text}."""
    statics = [c for c in driver.controls(w) if c.cls == "Static"]
    return {a.text: b.text for a, b in zip(statics, statics[1:])}


def test_cancel_on_the_example_ends_the_wizard(example, driver, tmp_path):
    run = example.start()
    w = driver.wait_window("Welcome to Hello World", pid=run.pid)
    driver.click(w, "Cancel")
    driver.answer_box("Hello World" + SUFFIX, "&Yes", pid=run.pid)
    r = run.wait(120)
    assert r.returncode == 0, r.stdout + r.stderr
    assert (example.temp / "hello-result.txt").read_text().strip() == "The wizard ended with CANCEL"


def test_a_page_screenshot_is_a_real_picture(example, driver, tmp_path):
    import subprocess
    run = example.start()
    w = driver.wait_window("Welcome to Hello World", pid=run.pid)
    driver.controls(w)  # answered once the engine serves its messages again: the page has painted
    import time
    time.sleep(0.5)
    shot = tmp_path / "welcome.png"
    subprocess.run(["import", "-window", "root", str(shot)], check=True)
    size = subprocess.run(["identify", "-format", "%w %h %k", str(shot)], capture_output=True, text=True,
                          check=True).stdout.split()
    width, height, colours = map(int, size)
    assert width >= 640 and height >= 480
    assert colours > 8, "the page shows text and controls, not an empty screen"


def test_a_page_shown_without_waiting_and_hidden(make_setup, driver, tmp_path):
    # The script runs on while the page shows; WINDOWHANDLE names its window until Hide Dialog.
    out, gate = tmp_path / "state.txt", tmp_path / "gate.txt"
    script = ("Display Dialog: P, RP, FALSE, , , \n"
              'Write to Text File: "$OUT$", "$RP$|$WINDOWHANDLE$", FALSE\n'
              "Label: wait\n"
              'Read from Text File: "$GATE$", LINE, EOF\n'
              "If: LINE, 0, go, TRUE\n  GoTo Label: wait\nEnd\n"
              "Hide Dialog:\n"
              'Write to Text File: "$OUT$", "$WINDOWHANDLE$", FALSE\n')
    s = make_setup(script, files={"P.txt": page("Progress")}, extra="form: P.txt\n")
    gate.write_text("no\r\n")
    run = s.start(f"OUT={winpath(out)} GATE={winpath(gate)}")
    w = driver.wait_window("Progress" + SUFFIX, pid=run.pid)
    for _ in range(100):
        if out.exists() and out.read_text().strip():
            break
        import time
        time.sleep(0.1)
    word, handle = out.read_text().strip().split("|")
    assert word == "NOTMODAL"
    assert int(handle) == w, "WINDOWHANDLE is the page's window"
    assert driver.visible(w)
    gate.write_text("go\r\n")
    r = run.wait(120)
    assert r.returncode == 0, r.stdout + r.stderr
    assert out.read_text().splitlines()[-1] == "0"


def test_browse_through_the_real_folder_browser(example, driver, tmp_path):
    # Browse on the destination page opens the system's folder browser; the folder chosen
    # there takes the part of the target that does not exist yet ("Hello World\").
    run = example.start()
    w = driver.wait_window("Welcome to Hello World", pid=run.pid)
    driver.click(w, "Next >")
    lic = driver.wait_window("Licence agreement" + SUFFIX, pid=run.pid)
    accept_licence(driver, lic)
    driver.click(lic, "Next >")
    dest = driver.wait_window("Destination folder" + SUFFIX, pid=run.pid)
    driver.click(dest, "Browse...")  # answers "busy": the browser is modal inside the click
    browser = driver.wait_window("Browse for Folder", pid=run.pid)
    documents = [i for i in driver.tree(browser, "SysTreeView32#1") if i.text == "Documents"]
    assert documents, driver.tree(browser, "SysTreeView32#1")
    driver.tree_select(browser, "SysTreeView32#1", documents[0].item)
    driver.click(browser, "OK")
    driver.gone(browser, timeout=10)
    chosen = driver.text(dest, "Edit#1")
    assert chosen.lower().endswith("\\documents\\hello world\\"), chosen
    driver.click(dest, "Next >")
    opts = driver.wait_window("Options" + SUFFIX, pid=run.pid)
    driver.click(opts, "Next >")
    fin = driver.wait_window("Completing the setup of Hello World" + SUFFIX, pid=run.pid)
    driver.click(fin, "Finish")
    r = run.wait(120)
    assert r.returncode == 0, r.stdout + r.stderr
    assert f"TARGETDIR={chosen}," in (example.temp / "hello-result.txt").read_text()


def test_list_combo_check_list_radio_and_track_bar_write_back(make_setup, driver, tmp_path):
    body = ("  object Kind: TListBox\n    Left = 10\n    Top = 10\n    Width = 100\n    Height = 60\n    Hint = 'KIND'\n"
            "    Items.Strings = (\n      'Full'\n      'Typical'\n      'Minimal')\n  end\n"
            "  object Lang: TComboBox\n    Left = 120\n    Top = 10\n    Width = 100\n    Height = 21\n"
            "    Style = csDropDownList\n    Hint = '$LANG$'\n    Items.Strings = (\n      'English'\n      'German')\n  end\n"
            "  object Speed: TTrackBar\n    Left = 230\n    Top = 10\n    Width = 150\n    Height = 30\n    Max = 10\n"
            "    Hint = 'SPEED'\n  end\n"
            "  object Parts: TCheckListBox\n    Left = 120\n    Top = 40\n    Width = 100\n    Height = 60\n"
            "    Hint = 'PARTS'\n    Items.Strings = (\n      'Docs'\n      'Samples')\n  end\n"
            "  object Local: TRzRadioButton\n    Left = 10\n    Top = 80\n    Width = 120\n    Height = 17\n"
            "    Caption = 'Local'\n    Checked = True\n    Hint = 'LOCAL'\n  end\n"
            "  object Network: TRzRadioButton\n    Left = 10\n    Top = 100\n    Width = 120\n    Height = 17\n"
            "    Caption = 'Network'\n    Hint = 'NETWORK'\n  end\n")
    out = tmp_path / "controls.txt"
    script = ("Set Variable: LANG, english\n"
              "Wizard Loop:\n  Display Dialog: P, R, , , , \nEnd\n"
              'Write to Text File: "$OUT$", "$R$|$KIND$|$LANG$|$SPEED$|$LOCAL$|$NETWORK$|$PARTS$", FALSE\n')
    s = make_setup(script, files={"P.txt": page("Choices", body)}, extra="form: P.txt\n")
    run = s.start(f"OUT={winpath(out)}")
    w = driver.wait_window("Choices" + SUFFIX, pid=run.pid)
    assert driver.items(w, "ComboBox#1") == [("English", True), ("German", False)], "the value, ignoring case"
    driver.select(w, "ListBox#1", 2)
    driver.select(w, "ComboBox#1", 1)
    driver.trackbar(w, "msctls_trackbar32#1", 7)
    driver.check(w, "text=Network", True)
    assert driver.lv_check(w, "SysListView32#1", 1, True)
    driver.click(w, "Next")
    r = run.wait(120)
    assert r.returncode == 0, r.stdout + r.stderr
    assert out.read_text().strip() == "NEXT|Minimal|German|7|FALSE|TRUE|Samples"


def test_designed_texts_follow_the_setup_language(make_setup, driver, tmp_path):
    # German is the default language and its table is present: the page's caption and
    # its first label come from the German table (keyed dialog name "." control name),
    # expanded afresh; the second label has no row and keeps its designed text.
    labels = "".join(f"  object {name}: TLabel\n    Left = 10\n    Top = {top}\n    Caption = '{text}'\n  end\n"
                     for name, top, text in [("Label1", 10, "Hello $TITLE$"), ("Label2", 40, "Unchanged")])
    table = {
        "Test Product.mtx": ["A.dfm.A.dfm", "", "A.dfm.Label1", ""],
        "translations.Original": ["", "Welcome", "", "Hello $TITLE$"],
        "translations.German": ["", "Willkommen", "", "Hallo $TITLE$"],
    }
    support = {name: "".join(e + "\r\n" for e in entries).encode("latin-1") for name, entries in table.items()}
    out = tmp_path / "out.txt"
    s = make_setup('Display Dialog: A, RA, TRUE, , , \nWrite to Text File: "$OUT$", "$LANGUAGE$|$RA$", FALSE\n',
                   files={"A.txt": page("Welcome", labels)}, support=support,
                   extra="form: A.txt\nlanguagedialog: FALSE\ndefaultlanguage: German\n")
    run = s.start(f"OUT={winpath(out)}")
    w = driver.wait_window("Willkommen" + SUFFIX, pid=run.pid)
    texts = [c.text for c in driver.controls(w)]
    assert "Hallo Test Product" in texts and "Unchanged" in texts, texts
    driver.click(w, "Next")
    r = run.wait(120)
    assert r.returncode == 0, r.stdout + r.stderr
    assert out.read_text().strip() == "German|NEXT"
