"""Plug-in commands under Wine: packed setups whose scripts call plug-in libraries
(the example plug-in and a test plug-in that misbehaves as its parameter text says)
and write what the variables hold afterwards with Write to Text File."""
import shutil
import time

import pytest

from conftest import BUILD, winpath
from test_progress import BAR, STATUS, SUFFIX, progress_page, wait_for

EXAMPLE = BUILD / "win32" / "examples" / "tarnexample.dll"
TESTPLUGIN = BUILD / "win32" / "testtools" / "testplugin.dll"
PLUGINS = "plugin: Example Plugin\nplugin: Test Plugin\n"


def make(make_setup, script, files=None, extra=""):
    assert EXAMPLE.is_file() and TESTPLUGIN.is_file(), "build/win32 lacks the plug-in libraries"
    support = {"readme.txt": "support file\n", "tarnexample.dll": EXAMPLE.read_bytes(),
               "testplugin.dll": TESTPLUGIN.read_bytes()}
    return make_setup(script, support=support, files=files, extra=PLUGINS + extra)


def results(path):
    data = path.read_bytes()
    return dict(line.split("=", 1) for line in data.decode("latin-1").split("\r\n")[:-1])


def test_the_example_plugin_changes_adds_and_removes_variables(make_setup, tmp_path):
    # Parameter 2 names a folder of the authoring machine: without a media block the
    # library is loaded from the support folder all the same. The parameter text is
    # handed over as written: the plug-in expands $TITLE$ from the variables it got.
    out = tmp_path / "out.txt"
    script = r"""
Set Variable: LOUD, "quiet words"
Set Variable: DOOMED, "bye"
Set Variable: ODD, "a,b ""c"" d"
Set Variable: EMPTYLAST, ""
Example Plugin: "set GREETING=Hello $TITLE$;upper LOUD;del DOOMED;set LIST=x, y", "C:\Authoring\Plugins\tarnexample.dll"
Example Plugin: "set SECOND=yes", "tarnexample.dll"
Write to Text File: "$OUT$", "greeting=$GREETING$", FALSE
Write to Text File: "$OUT$", "loud=$LOUD$", FALSE
Write to Text File: "$OUT$", "doomed=$DOOMED$", FALSE
Write to Text File: "$OUT$", "list=$LIST$", FALSE
Write to Text File: "$OUT$", "odd=$ODD$", FALSE
Write to Text File: "$OUT$", "emptylast=[$EMPTYLAST$]", FALSE
Write to Text File: "$OUT$", "runs=$EXAMPLE_RUNS$", FALSE
Write to Text File: "$OUT$", "second=$SECOND$", FALSE
"""
    r = make(make_setup, script).run(f"/S OUT={winpath(out)}")
    assert r.returncode == 0, r.stdout + r.stderr
    got = results(out)
    assert got["greeting"] == "Hello Test Product"
    assert got["loud"] == "QUIET WORDS"
    assert got["doomed"] in ("", "$DOOMED$"), "a variable left out of the text given back is removed"
    assert got["list"] == "x, y"
    assert got["odd"] == 'a,b "c" d'
    assert got["emptylast"] == "[]"
    assert got["runs"] == "2", "the plug-in cell keeps its value from one call to the next"
    assert got["second"] == "yes"


# Each row: parameter text for the test plug-in, then MARK afterwards. Failed calls
# (-1, crashes, an exception in the second call) leave every variable as it was; a
# text without a terminating NUL is read up to the end of the buffer only.
CALLS = [
    ("ok MARK,after", "after"),
    ("fail MARK,after", "before"),
    ("crash MARK,after", "before"),
    ("illegal MARK,after", "before"),
    ("second MARK,after", "before"),
    ("nonul MARK,after", "after"),
    ("sleep MARK,after", "after"),
]


@pytest.mark.parametrize("parameters,mark", CALLS, ids=[c[0].split()[0] for c in CALLS])
def test_failed_calls_leave_the_variables_and_the_script_goes_on(make_setup, tmp_path, parameters, mark):
    out = tmp_path / "out.txt"
    script = f"""
Set Variable: MARK, "before"
Test Plugin: "{parameters}", "testplugin.dll"
Write to Text File: "$OUT$", "mark=$MARK$", FALSE
Example Plugin: "set AFTER=ran", "tarnexample.dll"
Write to Text File: "$OUT$", "after=$AFTER$", FALSE
"""
    r = make(make_setup, script).run(f"/S OUT={winpath(out)}")
    assert r.returncode == 0, r.stdout + r.stderr
    assert results(out) == {"mark": mark, "after": "ran"}, "the engine goes on sound after the call"


def test_a_failed_second_call_does_not_bring_back_an_earlier_text(make_setup, tmp_path):
    out = tmp_path / "out.txt"
    script = """
Test Plugin: "ok FIRST,done", "testplugin.dll"
Set Variable: BETWEEN, "set after the first call"
Test Plugin: "second FIRST,again", "testplugin.dll"
Write to Text File: "$OUT$", "first=$FIRST$", FALSE
Write to Text File: "$OUT$", "between=$BETWEEN$", FALSE
"""
    r = make(make_setup, script).run(f"/S OUT={winpath(out)}")
    assert r.returncode == 0, r.stdout + r.stderr
    assert results(out) == {"first": "done", "between": "set after the first call"}


def test_an_empty_text_is_a_general_setup_failure(make_setup, driver, tmp_path):
    out = tmp_path / "out.txt"
    script = """
Write to Text File: "$OUT$", "before=yes", FALSE
Test Plugin: "empty", "testplugin.dll"
Write to Text File: "$OUT$", "after=yes", FALSE
"""
    s = make(make_setup, script)
    r = s.run(f"/S OUT={winpath(out)}")
    assert r.returncode == 1603, "a run-time error ends a silent run with 1603"
    assert results(out) == {"before": "yes"}

    out.unlink()
    run = s.start(f"OUT={winpath(out)}")
    text = driver.answer_box("Test Product", "OK", timeout=60, pid=run.pid)
    assert "General setup failure" in text
    run.wait(120)
    assert results(out) == {"before": "yes"}


MISSING = ("Unable to load plug-in library. Please rebuild your project and make sure all required plug-ins are "
           "installed.\r\rAction skipped")


def test_a_missing_library_shows_a_box_and_skips_the_line(make_setup, driver, tmp_path):
    out = tmp_path / "out.txt"
    script = """
Set Variable: MARK, "before"
Test Plugin: "ok MARK,after", "absent.dll"
Write to Text File: "$OUT$", "mark=$MARK$", FALSE
"""
    s = make(make_setup, script)
    run = s.start(f"OUT={winpath(out)}")
    text = driver.answer_box("Test Product - Tarnwickdale Wizard", "OK", timeout=60, pid=run.pid)
    assert text.replace("\r\n", "\r").replace("\n", "\r") == MISSING, repr(text)
    r = run.wait(120)
    assert r.returncode == 0, r.stdout + r.stderr
    assert results(out) == {"mark": "before"}

    # Silent: no box to wait for, the line is skipped all the same.
    out.unlink()
    r = s.run(f"/S OUT={winpath(out)}", timeout=120)
    assert r.returncode == 0, r.stdout + r.stderr
    assert results(out) == {"mark": "before"}


def test_a_media_assigned_library_lies_below_the_data_folder(make_setup, tmp_path):
    out = tmp_path / "out.txt"
    script = r"""
Set Variable: MARK, "before"
Test Plugin: "ok MARK,from-data", "testplugin.dll"; media=BLOCK1\
Write to Text File: "$OUT$", "mark=$MARK$", FALSE
"""
    s = make(make_setup, script)
    block = s.folder / "data" / "BLOCK1"
    block.mkdir(parents=True)
    shutil.copy(TESTPLUGIN, block / "testplugin.dll")
    r = s.run(f"/S OUT={winpath(out)}")
    assert r.returncode == 0, r.stdout + r.stderr
    assert results(out) == {"mark": "from-data"}

    # Missing there, a silent run cannot ask for the sources: run-time error.
    (block / "testplugin.dll").unlink()
    out.unlink()
    r = s.run(f"/S OUT={winpath(out)}")
    assert r.returncode == 1603
    assert not out.exists()


def test_the_progress_page_follows_the_plugin_and_its_cancel_stops_it(make_setup, driver, tmp_path):
    out = tmp_path / "out.txt"
    script = """
Display Dialog: P, RP, FALSE, , , 
Example Plugin: "wait 1500;wait 1500;wait 1500;wait 1500", "tarnexample.dll"
Write to Text File: "$OUT$", "example=$EXAMPLE_RUNS$", FALSE
Test Plugin: "slow", "testplugin.dll"
Write to Text File: "$OUT$", "end=$PLUGIN_END$|$ABORT$", FALSE
Hide Dialog:
"""
    s = make(make_setup, script, files={"P.txt": progress_page("Working")}, extra="form: P.txt\n")
    run = s.start(f"OUT={winpath(out)}")
    w = driver.wait_window("Working" + SUFFIX, pid=run.pid)
    shown = wait_for(lambda: driver.text(w, STATUS), "Example plug-in: step 2 of 4", timeout=15)
    assert shown.startswith("Example plug-in: step"), shown
    assert wait_for(lambda: driver.text(w, STATUS), "slow plug-in working", timeout=30) == "slow plug-in working"
    assert driver.progress(w, BAR)[1:3] == (1, 100)
    driver.click(w, "Cancel")
    driver.answer_box("Tarnwickdale Wizard", "&Yes", pid=run.pid)
    r = run.wait(120)
    assert r.returncode == 0, r.stdout + r.stderr
    assert results(out) == {"example": "1", "end": "CANCELLED|TRUE"}


def test_a_missing_media_assigned_library_asks_for_the_sources(make_setup, driver, tmp_path):
    # Not silent: the folder browser asks for the original sources; giving up is a
    # run-time error with the text of the source prompt's failure.
    out = tmp_path / "out.txt"
    script = r"""
Write to Text File: "$OUT$", "before=yes", FALSE
Test Plugin: "ok MARK,x", "testplugin.dll"; media=BLOCK1\
Write to Text File: "$OUT$", "after=yes", FALSE
"""
    s = make(make_setup, script)
    run = s.start(f"OUT={winpath(out)}")
    deadline = time.time() + 60
    browser = None
    while browser is None and time.time() < deadline:
        browser = next((b for b in driver.boxes(run.pid) if "Tarnwickdale Wizard" not in b[1]), None)
        time.sleep(0.3)
    assert browser is not None, "no folder browser"
    assert any("Please locate your original setup sources" in c.text for c in driver.controls(browser[0]))
    driver.click(browser[0], "Cancel")
    text = driver.answer_box("Test Product - Tarnwickdale Wizard", "OK", timeout=60, pid=run.pid)
    assert "Original setup sources required to complete operation, sources not found" in text
    r = run.wait(120)
    assert r.returncode == 1603
    assert results(out) == {"before": "yes"}


def test_a_plugin_that_never_reports_progress_is_waited_for_after_a_cancel(make_setup, driver, tmp_path):
    out = tmp_path / "out.txt"
    script = """
Display Dialog: P, RP, FALSE, , , 
Set Variable: MARK, "before"
Write to Text File: "$OUT$", "started=yes", FALSE
Test Plugin: "sleep MARK,after", "testplugin.dll"
Write to Text File: "$OUT$", "mark=$MARK$|$ABORT$", FALSE
Hide Dialog:
"""
    s = make(make_setup, script, files={"P.txt": progress_page("Working")}, extra="form: P.txt\n")
    run = s.start(f"OUT={winpath(out)}")
    w = driver.wait_window("Working" + SUFFIX, pid=run.pid)
    wait_for(lambda: out.exists() and "started=yes" in out.read_text(), True, timeout=30)
    driver.click(w, "Cancel")
    driver.answer_box("Tarnwickdale Wizard", "&Yes", pid=run.pid)
    r = run.wait(120)
    assert r.returncode == 0, r.stdout + r.stderr
    assert results(out) == {"started": "yes", "mark": "after|TRUE"}, "the call ran to its end and was taken"


@pytest.mark.parametrize("library", ["broken.dll", "crashlib.dll"], ids=["not-a-library", "no-entry-point"])
def test_a_library_that_cannot_be_called_leaves_the_variables(make_setup, tmp_path, library):
    out = tmp_path / "out.txt"
    script = f"""
Set Variable: MARK, "before"
Test Plugin: "ok MARK,after", "{library}"
Write to Text File: "$OUT$", "mark=$MARK$", FALSE
"""
    support = {"readme.txt": "support file\n", "broken.dll": b"MZ but nothing else",
               "crashlib.dll": (BUILD / "win32" / "testtools" / "crashlib.dll").read_bytes()}
    s = make_setup(script, support=support, extra=PLUGINS)
    r = s.run(f"/S OUT={winpath(out)}")
    assert r.returncode == 0, r.stdout + r.stderr
    assert results(out) == {"mark": "before"}
