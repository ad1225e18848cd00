"""The install thread against a scripted msi.dll (tests/win/tools/msidouble.cpp): error
and fatal messages, a busy installer, a cancel answer, progress totals beyond 31 bits,
patches and the command lines the engine hands over, none of which Wine's own
Windows Installer produces.

The double is copied beside the setup and loaded with msi=n (native first, and the
setup's folder is searched before the system folder). It appends every call and every
answer of the engine's message handler to a record file, one tab-separated line each.
A run that ends in COMPLETE registers the product for maintenance; the fixture
removes that registration again through a removal setup (also against the double)."""
import shutil

import pytest

from conftest import BUILD, EXAMPLE_PRODUCT, read_trace, winpath

MSI_DOUBLE = BUILD / "win32" / "testtools" / "msi.dll"
SCRIPT = ('Apply Changes: , RESULT, TRUE, FALSE\n'
          'Write to Text File: $OUT$, "$RESULT$|$LASTERROR$|$REBOOTCOMPUTER$", FALSE\n')


class Double:
    """Runs setups against the double; `record` holds the rows of the last run."""

    def __init__(self, tmp_path, wine_env, make_setup):
        self.tmp = tmp_path
        self.env = wine_env
        self.make_setup = make_setup
        self.cache = tmp_path / "cache"
        self.registered = False
        self.runs = 0

    def run(self, setup, script="", args="/S", close_boxes=False, timeout=120):
        """Runs `setup` with the double playing `script`; returns (CompletedProcess,
        the OUT file's lines, the record's rows)."""
        self.runs += 1
        n = self.runs
        shutil.copy(MSI_DOUBLE, setup.folder / "msi.dll")
        script_file = self.tmp / f"msi-script{n}.txt"
        record_file = self.tmp / f"msi-record{n}.txt"
        out = self.tmp / f"out{n}.txt"
        script_file.write_text(script)
        env = {
            "WINEDLLOVERRIDES": self.env["WINEDLLOVERRIDES"] + ";msi=n",
            "TARN_MSI_SCRIPT": winpath(script_file),
            "TARN_MSI_RECORD": winpath(record_file),
        }
        r = setup.run(f"{args} OUT={winpath(out)} OVERRIDECACHE={winpath(self.cache)}", env=env,
                      close_boxes=close_boxes, timeout=timeout)
        lines = out.read_text().splitlines() if out.exists() else []
        if any(line.startswith(("COMPLETE", "REBOOT")) for line in lines):
            self.registered = True
        rows = [line.split("\t") for line in record_file.read_text().splitlines()] if record_file.exists() else []
        return r, lines, rows

    def unregister(self):
        """A removal against the double: the engine drops its cache and registration."""
        s = self.make_setup("Apply Changes: , RESULT, FALSE, TRUE\n"
                            'Write to Text File: $OUT$, "removal $RESULT$", FALSE\n')
        r, lines, _ = self.run(s)
        assert lines == ["removal COMPLETE"], r.stdout + r.stderr
        self.registered = False


@pytest.fixture
def double(tmp_path, wine_env, make_setup):
    assert MSI_DOUBLE.is_file(), "build/win32 lacks testtools/msi.dll"
    d = Double(tmp_path, wine_env, make_setup)
    yield d
    if d.registered:
        d.unregister()


def calls(rows, name):
    return [row for row in rows if row[0] == name]


def answers(rows):
    return [(row[1], int(row[2])) for row in rows if row[0] == "answer"]


# The installer's result code comes first: its system text (Wine's, trimmed) becomes
# LASTERROR, and a code without one reads "Windows error N", so the text of the last
# error or fatal message is not used while the code is not 0.
@pytest.mark.parametrize("messages, code, error", [
    ("message 0x01000000 Disk is full.\nmessage 0x00000000 Installation ended prematurely.\n", 1603,
     "Installation failure"),
    ("message 0x01000000 Disk is full.\n", 29999, "Windows error 29999"),
    ("message 0x07000000 Out of disk space.\nmessage 0x02000000 A warning.\n", 1603, "Installation failure"),
])
def test_error_messages_are_answered_silently_and_the_code_decides(double, make_setup, messages, code, error):
    s = make_setup(SCRIPT)
    r, lines, rows = double.run(s, messages + f"return {code}\n")
    assert lines == [f"ERROR|{error}|FALSE"], r.stdout + r.stderr
    assert r.returncode == code, "a silent deployment exits with the installer's code"
    kinds = [line.split()[1] for line in messages.splitlines()]
    silent = {"0x01000000": 1, "0x00000000": 0, "0x07000000": 1, "0x02000000": 1}
    assert answers(rows) == [(k, silent[k]) for k in kinds]
    assert calls(rows, "return") == [["return", str(code)]]


def test_a_busy_installer_is_tried_again(double, make_setup):
    s = make_setup(SCRIPT)
    r, lines, rows = double.run(s, "result 1618\nresult 1618\nmessage 0x04000000 Info.\nreturn 0\n", timeout=180)
    assert lines == ["COMPLETE||FALSE"], r.stdout + r.stderr
    assert r.returncode == 0
    assert len(calls(rows, "MsiInstallProductA")) == 3
    assert [row[1] for row in calls(rows, "return")] == ["1618", "1618", "0"]
    assert answers(rows) == [("0x04000000", 1)]


def test_a_reboot_code_sets_rebootcomputer(double, make_setup):
    s = make_setup(SCRIPT)
    r, lines, _ = double.run(s, "return 3010\n", args="/S /norestart")
    assert lines == ["REBOOT||TRUE"], r.stdout + r.stderr
    assert r.returncode == 3010, "/norestart suppressed the restart"


def test_a_cancel_answer_stops_the_installer(double, make_setup):
    # Not silent: the error message comes up in a box whose first button is Cancel
    # (MB_CANCELTRYCONTINUE), which tarnrun clicks. The double stops at the cancel
    # answer and returns 1602; the user cancelled, so RESULT is CANCEL (LASTERROR
    # keeps the code's text).
    s = make_setup(SCRIPT)
    r, lines, rows = double.run(s, "message 0x01000006 Disk is full.\nmessage 0x01000000 Not reached.\nreturn 0\n",
                                args="", close_boxes=True)
    assert "BOX: Test Product | " in r.stdout and "Disk is full." in r.stdout, r.stdout
    assert answers(rows) == [("0x01000006", 2)]
    assert calls(rows, "return") == [["return", "1602"]]
    assert lines == ["CANCEL|Installation aborted by user|FALSE"]
    assert r.returncode == 1602


def test_progress_totals_beyond_31_bits(double, make_setup):
    s = make_setup('Apply Changes: , RESULT, TRUE, FALSE\n'
                   'Write to Text File: $OUT$, "$RESULT$|$VOXL_thMax$|$VOXL_thProgress$", FALSE\n')
    r, lines, rows = double.run(s, "message 0x0A000000 1: 0 2: 5000000000 3: 0 4: 0 \n"
                                   "message 0x0A000000 1: 2 2: 2500000000 3: 0 \n"
                                   "return 0\n")
    assert lines == ["COMPLETE|5000000000|2500000000"], r.stdout + r.stderr
    assert answers(rows) == [("0x0A000000", 1), ("0x0A000000", 1)]


def test_a_filtered_message_kind_does_not_reach_the_handler(double, make_setup):
    # The engine leaves files-in-use messages (kind 5) out of its filter.
    s = make_setup(SCRIPT)
    r, lines, rows = double.run(s, "message 0x05000000 Files in use.\nreturn 0\n")
    assert lines == ["COMPLETE||FALSE"], r.stdout + r.stderr
    assert answers(rows) == []
    assert calls(rows, "filtered") == [["filtered", "0x05000000"]]


def test_apply_patch_adds_the_source_and_hands_over_the_patch(double, make_setup):
    s = make_setup("Apply Patch: RESULT\n"
                   'Write to Text File: $OUT$, "$RESULT$|$LASTERROR$", FALSE\n',
                   package=False, extra="patch: p.msp\n", files={"p.msp": b"x"})
    # The product's package must be among the sources (data\ of the setup); a silent
    # run without it gives up before the installer is called.
    r, lines, rows = double.run(s, "return 0\n")
    assert lines == ["CANCEL|Original setup sources required to complete operation, sources not found"], lines
    assert rows == []
    (s.folder / "data").mkdir(exist_ok=True)
    (s.folder / "data" / "setup.msi").write_bytes(b"the installed product's package")
    r, lines, rows = double.run(s, "message 0x0A000000 1: 0 2: 10 3: 0 4: 0 \nreturn 0\n")
    assert lines == ["COMPLETE|"], r.stdout + r.stderr
    sources = calls(rows, "MsiSourceListAddSourceA")
    assert len(sources) == 2, rows
    assert [row[1] for row in sources] == [EXAMPLE_PRODUCT, EXAMPLE_PRODUCT]
    assert sources[0][2] == "(null)", "first for every user"
    assert "\\" in sources[1][2] and sources[1][2] != "(null)", "then for DOMAIN\\user"
    assert sources[0][3] == sources[1][3] and sources[0][3].endswith("\\")
    patches = calls(rows, "MsiApplyPatchA")
    assert len(patches) == 1 and not calls(rows, "MsiInstallProductA")
    _, package, install_package, kind, cmd = patches[0]
    assert package.lower().endswith(".msp")
    assert install_package == "(null)" and kind == "0"
    assert cmd.startswith("ADDLOCAL=ALL "), cmd
    assert "SRCDIR=" in cmd and "SRCDIREX=" in cmd, cmd
    assert rows.index(sources[1]) < rows.index(patches[0])


@pytest.mark.parametrize("script, state, start, remove", [
    ("Apply Changes: , RESULT, TRUE, FALSE", "", "ADDLOCAL=ALL ", False),
    ("Apply Changes: , RESULT, TRUE, FALSE", "state 5\n", "REINSTALL=ALL REINSTALLMODE=vomus ", False),
    ("Apply Changes: , RESULT, FALSE, TRUE", "", "REMOVE=ALL ", True),
])
def test_the_command_line_handed_to_the_installer(double, make_setup, script, state, start, remove):
    s = make_setup(script + '\nWrite to Text File: $OUT$, "$RESULT$", FALSE\n')
    # An installed product (state 5) makes the run a maintenance run, which wants the
    # package among the sources (data\ of the setup).
    (s.folder / "data").mkdir(exist_ok=True)
    (s.folder / "data" / "setup.msi").write_bytes(b"the installed product's package")
    r, lines, rows = double.run(s, state + "return 0\n")
    assert lines == ["COMPLETE"], r.stdout + r.stderr
    installs = calls(rows, "MsiInstallProductA")
    assert len(installs) == 1, rows
    package, cmd = installs[0][1], installs[0][2]
    assert package.lower().endswith(".msi")
    assert cmd.startswith(start), cmd
    if not remove:
        assert ('ARPSYSTEMCOMPONENT=1 ARPNOREMOVE=1 ARPNOMODIFY=1 ARPNOREPAIR=1 ARPINSTALLLOCATION="' in cmd), cmd
        for piece in ("SRCDIR=", "SOURCELIST=", "MEDIAPACKAGEPATH=", "REBOOT=R "):
            assert piece in cmd, (piece, cmd)
    if remove:
        double.registered = False  # a removal drops the registration itself


def test_the_trace_log_has_the_install_section(double, make_setup, tmp_path):
    s = make_setup(SCRIPT)
    log = tmp_path / "trace.log"
    r, lines, rows = double.run(s, "return 0\n", args=f"/S /l={winpath(log)}")
    assert lines == ["COMPLETE||FALSE"], r.stdout + r.stderr
    text = read_trace(log)
    for heading in ("*** Variables ***", "*** Properties ***", "*** MSI Database ***", "*** MSI Directory ***"):
        assert heading in text, heading
    after = text.split("*** GUID ***", 1)[1].lstrip("\r\n")
    assert after.startswith(EXAMPLE_PRODUCT), after[:80]
    logs = calls(rows, "MsiEnableLogA")
    assert len(logs) == 1 and logs[0][2].lower() == winpath(log).lower(), rows
