"""Program and process commands through packed setups under Wine: programs started
with and without waiting and their exit codes, the environment a program started by
Run Program As receives, the process and window look-ups, and a setup built from a
compiled script file beside the author's files, which stay as they were."""
import shutil
import time

from conftest import BUILD, winpath

TOOLS = BUILD / "win32" / "testtools"
ENGINE = BUILD / "win32" / "engine.exe"
SUFFIX = " - Tarnwickdale Wizard"


def tool(tmp_path, name, as_name=None):
    """A copy of a test program in a folder whose name has a blank (quoting is tested too)."""
    folder = tmp_path / "tool dir"
    folder.mkdir(exist_ok=True)
    target = folder / (as_name or f"{name}.exe")
    shutil.copy(TOOLS / f"{name}.exe", target)
    return target


def run_script(make_setup, tmp_path, script, **subst):
    out = tmp_path / "out.txt"
    subst["OUT"] = winpath(out)
    for k, v in subst.items():
        script = script.replace(f"@{k}@", v)
    s = make_setup(script)
    r = s.run("/S")
    assert r.returncode == 0, r.stdout + r.stderr  # 314 would be a failed script check
    data = out.read_bytes().decode("latin-1")
    return s, dict(line.split("=", 1) for line in data.split("\r\n")[:-1])


def test_run_program_stores_exit_codes(make_setup, tmp_path):
    # R7 is tested by an If: the script check must know parameter 5 as its result.
    exe = tool(tmp_path, "exitcode")
    _, got = run_script(make_setup, tmp_path, r"""
Run Program: "@EXE@", TRUE, "0", TRUE, R0
Run Program: "@EXE@", TRUE, "7", TRUE, R7
Run Program: "@EXE@", TRUE, "-3", TRUE, RM3
Run Program: "@EXE@", TRUE, "0 4000", FALSE, RNW
Run Program: "@MISSING@", TRUE, "", TRUE, RMISS
Run Program: "@EXE@", TRUE, "5", TRUE,
Set Variable: SEVEN, no
If: R7, 0, 7, FALSE
  Set Variable: SEVEN, yes
End
Write to Text File: "@OUT@", "codes=$R0$|$R7$|$RM3$|$RNW$|$RMISS$|$SEVEN$", FALSE
""", EXE=winpath(exe), MISSING=winpath(tmp_path / "no such program.exe"))
    assert got["codes"] == "0|7|-3|259|-1|yes"


def test_run_program_as_passes_environment_and_show_code(make_setup, tmp_path):
    exe = tool(tmp_path, "exitcode")
    env_out = tmp_path / "env.txt"
    _, got = run_script(make_setup, tmp_path, r"""
Run Program As: "@EXE@", "@DIR@", "3 0 @ENV@", 1, "", "", "", RA, TRUE, "ALPHA=1$NEWLINE$BETA=two words$NEWLINE$"
Run Program As: "@EXE@", "", "5", 1, "$VOXL_UAC$", "", "", RU, TRUE, ""
Run Program As: "@EXE@", "", "0 4000", 9, "", "", "", RNW, FALSE, ""
Run Program As: "@MISSING@", "", "", 0, "", "", "", RMISS, TRUE, ""
Write to Text File: "@OUT@", "as=$RA$|$RU$|$RNW$|$RMISS$", FALSE
""", EXE=winpath(exe), DIR=winpath(tmp_path), ENV=winpath(env_out),
        MISSING=winpath(tmp_path / "missing.exe"))
    # Not elevated: the desktop user's start is a direct start under the engine's account.
    assert got["as"] == "3|5|259|-11"
    # Wine's loader adds its own WINE... variables and SystemDrive/SystemRoot to every
    # process; nothing of the engine's environment (PATH, TEMP) may reach the program.
    lines = env_out.read_text().splitlines()
    wine_own = lambda l: l.startswith("WINE") or l.split("=")[0] in ("SystemDrive", "SystemRoot")
    assert [l for l in lines if not wine_own(l)] == ["ALPHA=1", "BETA=two words"]


def test_a_show_code_that_is_no_number_ends_the_script(make_setup, tmp_path):
    exe = tool(tmp_path, "exitcode")
    out = tmp_path / "out.txt"
    s = make_setup(f"""
Run Program As: "{winpath(exe)}", "", "0", x1, "", "", "", RA, TRUE, ""
Write to Text File: "{winpath(out)}", "reached", FALSE
""")
    r = s.run("/S")
    assert not out.exists()
    assert r.returncode != 0


def test_check_process_and_terminate_program(make_setup, tmp_path):
    # A helper window runs while the script looks for it: its process is found by a
    # name in other letter case, not by a name with a folder part; Terminate Program
    # with both parts empty leaves it alone, with parts of its title and class closes
    # it (the script polls until its process is gone, at most ten seconds).
    sleeper = tool(tmp_path, "exitcode")
    window = tool(tmp_path, "closeme", "TarnCloseMe.exe")
    delay = lambda ms: f'Run Program: "{winpath(sleeper)}", TRUE, "0 {ms}", TRUE, \n'
    _, got = run_script(make_setup, tmp_path, r"""
Run Program: "@WIN@", FALSE, "Tarn close me", FALSE, STARTED
""" + delay(2000) + r"""
Check Process: tarnCLOSEme.EXE, UP
Check Process: @WIN@, WITHFOLDER
Check Process: nosuchprogram.exe, NONE
Terminate Program: "", ""
""" + delay(5000) + r"""
Check Process: TarnCloseMe.exe, STILL
Terminate Program: "close m", "CloseMeWin"
Set Variable: TRIES, 0
Label: closing
Check Process: TarnCloseMe.exe, RUNNING
If: RUNNING, 0, TRUE, FALSE
  Mathematics: $TRIES$, 1, 0, TRIES
  If: TRIES, 0, 20, TRUE
""" + delay(500) + r"""
    GoTo Label: closing
  End
End
Write to Text File: "@OUT@", "proc=$STARTED$|$UP$|$WITHFOLDER$|$NONE$|$STILL$|$RUNNING$", FALSE
Write to Text File: "@OUT@", "tries=$TRIES$", FALSE
""", WIN=winpath(window))
    assert got["proc"] == "259|TRUE|FALSE|FALSE|TRUE|FALSE", got


# ---- Run Light Mode Setup ------------------------------------------------------------------------------

def compiled_script(make_setup, tmp_path, folder, name, marker):
    """A setup whose script writes `marker` and exits with 42, laid out as a compiled
    script file: `name`.exe holds only the script, beside `name`.res and `name`.msi."""
    child = make_setup(f"""
Write to Text File: "{winpath(marker)}", "child ran $CMDLINE$", FALSE
Terminate with Exit Code: 42
""")
    folder.mkdir(exist_ok=True)
    image = ENGINE.read_bytes()
    built = (child.folder / "setup.exe").read_bytes()
    assert built.startswith(image)
    (folder / f"{name}.exe").write_bytes(built[len(image):])
    for ext in (".res", ".msi"):
        shutil.copy(child.folder / f"setup{ext}", folder / f"{name}{ext}")
    return snapshot(folder)


def snapshot(folder):
    return {p.name: p.read_bytes() for p in folder.iterdir()}


def test_light_mode_setup_waiting_leaves_the_authors_files(make_setup, tmp_path):
    light = tmp_path / "light"
    marker = tmp_path / "marker.txt"
    before = compiled_script(make_setup, tmp_path, light, "child", marker)
    out = tmp_path / "out.txt"
    parent = make_setup(f"""
Run Light Mode Setup: "{winpath(light / 'child.exe')}", RL, "/S", TRUE
Run Light Mode Setup: "{winpath(light / 'missing.exe')}", RM, "/S", TRUE
Write to Text File: "{winpath(out)}", "light=$RL$|$RM$", FALSE
""")
    oru = (parent.folder / "oru.lib").read_bytes()
    r = parent.run("/S")
    assert r.returncode == 0, r.stdout + r.stderr
    assert out.read_text().splitlines() == ["light=42|-1"]
    assert marker.read_text().splitlines() == ["child ran /S"]
    # Everything built for the run is gone again; the author's files are untouched.
    assert snapshot(light) == before
    assert (parent.folder / "oru.lib").read_bytes() == oru


def test_light_mode_setup_beside_the_engine_without_waiting(make_setup, tmp_path):
    # The script sits in the engine's own folder: the engine's oru.lib serves the
    # built program and is neither copied onto itself nor deleted.
    marker = tmp_path / "marker.txt"
    out = tmp_path / "out.txt"
    stage = tmp_path / "stage"
    compiled_script(make_setup, tmp_path, stage, "child", marker)
    parent = make_setup(f"""
Run Light Mode Setup: "$EXEDIR$child.exe", RL, "/S", FALSE
Write to Text File: "{winpath(out)}", "light=$RL$", FALSE
""")
    for p in stage.iterdir():
        shutil.copy(p, parent.folder / p.name)
    before = snapshot(parent.folder)
    r = parent.run("/S")
    assert r.returncode == 0, r.stdout + r.stderr
    code = out.read_text().splitlines()
    assert code in (["light=259"], ["light=42"]), code
    end = time.time() + 60
    while not marker.exists() and time.time() < end:
        time.sleep(0.2)
    assert marker.read_text().splitlines() == ["child ran /S"]
    after = snapshot(parent.folder)
    for name, data in before.items():
        assert after.get(name) == data, name
    # Not waited for: the built program keeps what it was given beside it.
    assert set(after) - set(before) <= {"child~1.exe", "child~1.res", "child~1.msi"}


def test_the_shown_page_follows_the_script_while_a_program_runs(make_setup, driver, tmp_path):
    # Find All Files leaves its own progress published (the last file found); while
    # the program runs, the page's once-a-second refresh must show the script's
    # PROGRESS and PROGRESSTEXT instead.
    from test_progress import BAR, STATUS, progress_page, wait_for, wait_for_line

    exe = tool(tmp_path, "exitcode")
    out = tmp_path / "steps.txt"
    script = ("Display Dialog: P, RP, FALSE, , , \n"
              "Set Variable: PROGRESS, 40\n"
              "Set Variable: PROGRESSTEXT, Running the tool\n"
              f'Find All Files: "{winpath(exe.parent)}\\*.*", FALSE, FALSE, FOUND\n'
              f'Write to Text File: "{winpath(out)}", "started", FALSE\n'
              f'Run Program: "{winpath(exe)}", TRUE, "0 8000", TRUE, R\n'
              f'Write to Text File: "{winpath(out)}", "ended $R$", FALSE\n'
              "Hide Dialog:\n")
    s = make_setup(script, files={"P.txt": progress_page("Working")}, extra="form: P.txt\n")
    run = s.start()
    w = driver.wait_window("Working" + SUFFIX, pid=run.pid)
    wait_for_line(out, "started")
    assert wait_for(lambda: driver.text(w, STATUS), "Running the tool", timeout=5) == "Running the tool"
    assert driver.progress(w, BAR)[0] == 40
    assert "ended 0" not in out.read_text().splitlines()  # still running meanwhile
    r = run.wait(120)
    assert r.returncode == 0, r.stdout + r.stderr
    assert out.read_text().splitlines() == ["started", "ended 0"]


def test_a_document_without_open_verb_runs_its_default_verb(make_setup, tmp_path, wine_env):
    # A file type of this test's own whose only verb is "run": the shell refuses
    # "open", and the command starts the document with the type's default verb. (The
    # type is registered in the prefix's HKCR: Wine's shell does not look at HKCU's.)
    import subprocess

    exe = tool(tmp_path, "exitcode")
    doc = tmp_path / "report.tarnverb"
    doc.write_text("document\r\n")
    classes = "HKCR"
    reg = lambda *a: subprocess.run(["wine", "reg", *a], env=wine_env, capture_output=True, check=True)
    reg("add", f"{classes}\\.tarnverb", "/ve", "/d", "TarnVerbTest.Document", "/f")
    reg("add", f"{classes}\\TarnVerbTest.Document\\shell", "/ve", "/d", "run", "/f")
    reg("add", f"{classes}\\TarnVerbTest.Document\\shell\\run\\command", "/ve", "/d", f'"{winpath(exe)}" 6', "/f")
    try:
        _, got = run_script(make_setup, tmp_path, r"""
Run Program: "@DOC@", TRUE, "", TRUE, R
Write to Text File: "@OUT@", "verb=$R$", FALSE
""", DOC=winpath(doc))
    finally:
        subprocess.run(["wine", "reg", "delete", f"{classes}\\.tarnverb", "/f"], env=wine_env, capture_output=True)
        subprocess.run(["wine", "reg", "delete", f"{classes}\\TarnVerbTest.Document", "/f"], env=wine_env,
                       capture_output=True)
    assert got["verb"] == "6"
