"""Start-up and shutdown of the engine: exit codes, switches, trace log, support folder."""
import shutil
import subprocess
from pathlib import Path

import pytest

from conftest import BUILD, DUMP, read_trace, winpath

STARTUP_TAGS = [
    "<Tarnwickdale>", "  <SetupSplash>",
    "    <StubSize>", "    </StubSize>", "    <StubData>", "    </StubData>",
    "    <GlobalLists>", "    </GlobalLists>", "    <SupportDir>", "    </SupportDir>",
    "    <ExtractArchive>", "    </ExtractArchive>", "    <ExtractResource>", "    </ExtractResource>",
    "    <ResourcePath>", "    </ResourcePath>", "    <Dialogs>", "    </Dialogs>",
    "  </SetupSplash>", "  <RunScript>",
]
SCRIPT_TAGS = [
    "    <Variables>", "    </Variables>", "    <CompileScript>", "    </CompileScript>",
    "    <BootStrap>", "    </BootStrap>", "    <voxl>", "    </voxl>", "    <ExitScript>", "    </ExitScript>",
]
SHUTDOWN_TAGS = ["  </RunScript>", "  <Free>", "  </Free>", "  <CachedSupportDir>", "  </CachedSupportDir>",
                 "</Tarnwickdale>"]


def test_normal_run_extracts_traces_and_cleans_up(make_setup, tmp_path):
    s = make_setup("Comment: hello\n", support={"readme.txt": "r\n", "sub/deep.txt": "d\n"})
    log = tmp_path / "Trace.LOG"
    log.write_text("old content that the first entry truncates")
    r = s.run(f"/S /l={winpath(log)}")
    assert r.returncode == 0, r.stdout + r.stderr
    # The value is lower-cased ("trace.log"); Wine matches it to the existing file
    # without regard to case, which the first entry truncated.
    lines = read_trace(log).split("\r\n")
    assert lines[:-1] == STARTUP_TAGS + SCRIPT_TAGS + SHUTDOWN_TAGS
    assert lines[-1] == ""
    # The support folder was created in the engine's temporary folder and removed.
    assert list(s.temp.iterdir()) == []


def test_no_log_switch_writes_no_file(make_setup, tmp_path):
    s = make_setup("Comment: x\n")
    s.temp.mkdir(parents=True)
    before = set(tmp_path.rglob("*"))
    assert s.run("/S").returncode == 0
    assert set(tmp_path.rglob("*")) == before


@pytest.mark.parametrize("case,code,tags_end", [
    ("no stub data", 13, "    <StubSize>"),
    ("no support archive", 14, "    <ExtractArchive>"),
    ("broken support archive", 15, "    <ExtractArchive>"),
    ("no package", 16, "    <ExtractResource>"),
    ("truncated stub data", 11, "</Tarnwickdale>"),
    ("no archive library", 11, "</Tarnwickdale>"),
])
def test_start_up_failures_end_with_their_exit_codes(make_setup, tmp_path, case, code, tags_end):
    s = make_setup("Comment: x\n")
    if case == "no package":
        (s.folder / "setup.msi").unlink()  # pack refuses a project without one
    elif case == "no stub data":
        shutil.copy(BUILD / "win32" / "engine.exe", s.exe)
    elif case == "no support archive":
        (s.folder / "setup.res").unlink()
    elif case == "broken support archive":
        (s.folder / "setup.res").write_bytes(b"7z\xbc\xaf\x27\x1c garbage" * 10)
    elif case == "truncated stub data":
        data = s.exe.read_bytes()
        s.exe.write_bytes(data[:-40])
    elif case == "no archive library":
        (s.folder / "oru.lib").unlink()
    log = tmp_path / "t.log"
    r = s.run(f"/S /l={winpath(log)}")
    assert r.returncode == code, (case, r.stdout, r.stderr)
    assert read_trace(log).split("\r\n")[-2] == tags_end
    # No run leaves a support folder behind, empty or partly filled.
    assert not s.temp.exists() or list(s.temp.iterdir()) == [], (case, list(s.temp.iterdir()))


def test_messages_are_shown_unless_silent(make_setup):
    s = make_setup("Comment: x\n")
    (s.folder / "setup.res").unlink()
    r = s.run("/update", close_boxes=True)
    assert r.returncode == 14
    assert "BOX: Tarnwickdale Wizard | Setup resource not found" in r.stdout
    r = s.run("-QN", close_boxes=True)
    assert r.returncode == 14
    assert "BOX:" not in r.stdout
    data = s.exe.read_bytes()
    s.exe.write_bytes(data[:-40])
    r = s.run("", close_boxes=True)
    assert r.returncode == 11
    assert "BOX: Tarnwickdale Wizard | Runtime error in install: Stub data is truncated" in r.stdout


def test_support_folder_takes_the_first_free_number(make_setup, tmp_path):
    out = tmp_path / "support.txt"
    s = make_setup(f'Write to Text File: "{winpath(out)}", $SUPPORTDIR$, FALSE\n')
    s.temp.mkdir(parents=True)
    (s.temp / "oru1").mkdir()
    (s.temp / "oru2").mkdir()
    assert s.run("/S").returncode == 0
    assert out.read_text().strip().endswith("\\oru3\\"), out.read_text()
    assert sorted(p.name for p in s.temp.iterdir()) == ["oru1", "oru2"]
    (s.temp / "oru3").write_text("a file named oru3")
    (s.temp / "oru4").write_text("a file, not a folder")
    out.unlink()
    assert s.run("/S").returncode == 0
    assert out.read_text().strip().endswith("\\oru5\\"), out.read_text()
    assert sorted(p.name for p in s.temp.iterdir()) == ["oru1", "oru2", "oru3", "oru4"]


def test_patch_only_setup_copies_the_patch(make_setup, tmp_path):
    s = make_setup("Comment: x\n", package=False, files={"fix.msp": b"patch"}, extra="patch: fix.msp\n")
    assert (s.folder / "setup.msp").read_bytes() == b"patch"
    assert s.run("/S").returncode == 0


def test_base_name_strips_only_the_final_extension(make_setup):
    s = make_setup("Comment: x\n", output="my.exe-setup")
    assert s.exe.name == "my.exe-setup.exe"
    assert (s.folder / "my.exe-setup.res").is_file()
    assert s.run("/S").returncode == 0


def test_two_setups_started_together_both_succeed(make_setup):
    s = make_setup("Comment: x\n")
    r = s.run("/S", parallel=2)
    assert r.returncode == 0, r.stdout
    assert r.stdout.split() == ["0", "0"], r.stdout
    assert list(s.temp.iterdir()) == []


def test_dump_prints_the_packed_project(make_setup):
    s = make_setup("Set Variable: A, , \"x, y\"\nComment: end\n")
    out = subprocess.run([str(DUMP), str(s.exe)], capture_output=True, text=True, check=True).stdout
    assert "title: Test Product" in out
    assert 'Set Variable: A, "", "x, y"' in out


def test_dialog_designs_load_at_start_up(make_setup, tmp_path):
    from conftest import ROOT
    form = (ROOT / "examples" / "hello" / "dialogs" / "Welcome.txt").read_text()
    out = tmp_path / "wizard.txt"
    # A silent run walks forwards through the loop, storing NEXT for every page, and a
    # page shown without waiting leaves no window.
    script = ("Set Variable: SKIP, TRUE\n"
              "Wizard Loop:\n  Display Dialog: Welcome, R1, , , , \n"
              "  Display Dialog: NotThere, , , , ,  ; disabled\n"
              "  Display Dialog: Welcome, R2, , SKIP, , TRUE\n"
              "  Display Dialog: Welcome, R3, , , , \nEnd\n"
              "Display Dialog: Welcome, R4, FALSE, , , \n"
              f'Write to Text File: "{winpath(out)}", "$R1$|$R2$|$R3$|$R4$|$WINDOWHANDLE$", FALSE\n')
    s = make_setup(script, files={"Welcome.txt": form}, extra="form: Welcome.txt\n")
    r = s.run("/S")
    assert r.returncode == 0, r.stdout + r.stderr
    assert out.read_text() == "NEXT|$R2$|NEXT|NEXT|0\n"  # the skipped page stores nothing
    assert list(s.temp.iterdir()) == [], "the support folder goes: no display kept it open"
    # A broken design fails the start-up cleanly, naming the file.
    s = make_setup("Display Dialog: Broken, , , , , \n", support={"Broken.dfm": b"\xff\x0a\x00garbage"})
    r = s.run("", close_boxes=True)
    assert r.returncode == 11
    assert "BOX: Tarnwickdale Wizard | Runtime error in install: " in r.stdout
    assert "Broken.dfm" in r.stdout
    assert list(s.temp.iterdir()) == []


def test_a_crash_inside_the_archive_library_ends_a_silent_run(make_setup, tmp_path):
    # An access violation inside oru.lib half-way through extracting: no system error
    # box hangs the silent run; it ends with 11, says so in the trace and removes the
    # partly filled support folder.
    s = make_setup("Comment: x\n")
    shutil.copy(BUILD / "win32" / "testtools" / "crashlib.dll", s.folder / "oru.lib")
    log = tmp_path / "crash.log"
    r = s.run(f"/S /l={winpath(log)}", timeout=60)
    assert r.returncode == 11, r.stdout + r.stderr
    lines = read_trace(log).split("\r\n")
    assert lines[-4] == "    <ExtractArchive>", lines[-6:]
    assert lines[-3].startswith('  <UnhandledException code="C0000005"'), lines[-6:]
    assert lines[-2] == "</Tarnwickdale>"
    assert list(s.temp.iterdir()) == []


@pytest.mark.parametrize("phase,kind,code", [
    ("startup", "fault", 11), ("script", "fault", 1603), ("script", "throw", 1603), ("script", "thread", 1603),
])
def test_the_crash_guard_ends_with_the_phase_exit_code(wine_env, tmp_path, phase, kind, code):
    # A crash during the script cannot be caused from a setup script yet: a probe
    # program installs the engine's guard and crashes in the given phase.
    support = tmp_path / "oru1"
    (support / "sub").mkdir(parents=True)
    (support / "sub" / "f.txt").write_text("x")
    log = tmp_path / "probe.log"
    env = dict(wine_env)
    probe = BUILD / "win32" / "testtools" / "crashprobe.exe"
    env["TARNRUN_CMDLINE"] = f'"{winpath(probe)}" {phase} {kind} {winpath(support)}\\ {winpath(log)}'
    r = subprocess.run(["wine", str(BUILD / "win32" / "testtools" / "tarnrun.exe")], env=env,
                       capture_output=True, text=True, timeout=60)
    assert r.stdout.splitlines()[-1] == f"EXIT: {code}", r.stdout + r.stderr
    entry = read_trace(log).split("\r\n")[1]
    assert entry.startswith('  <UnhandledException code="' + ("E06D7363" if kind == "throw" else "C0000005")), entry
    assert not support.exists()


def test_start_up_reads_only_the_stub_data_and_names_a_broken_library(make_setup, tmp_path):
    out = tmp_path / "ran.txt"
    s = make_setup(f'Write to Text File: "{winpath(out)}", ran, FALSE\n')
    # 1.5 GB behind the stub data (padding, a signature tool's data): never read into
    # memory, the setup runs as usual.
    with open(s.exe, "r+b") as f:
        f.truncate(1536 * 1024 * 1024)
    assert s.run("/S").returncode == 0
    assert out.read_bytes() == b"ran\r\n"
    # An oru.lib that is no program: the system's message names the file.
    s = make_setup("Comment: x\n")
    (s.folder / "oru.lib").write_bytes(b"MZ but not a library" * 50)
    r = s.run("", close_boxes=True)
    assert r.returncode == 11
    assert "could not be loaded: " in r.stdout, r.stdout
    assert "%1" not in r.stdout and "oru.lib." in r.stdout, r.stdout
