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
