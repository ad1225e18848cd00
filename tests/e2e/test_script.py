"""The script engine end to end: the check, exit codes, run-time errors, restart requests."""
import subprocess

from conftest import read_trace, winpath

RUN_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Run"
RESUME_NAME = "6D1A2F4E"  # first eight hexadecimal digits of the test product GUID


def reg(env, *args):
    return subprocess.run(["wine", "reg", *args], env=env, capture_output=True, text=True)


def test_packer_refuses_a_failing_script_and_the_engine_exits_314(make_setup, tmp_path):
    script = "Comment: x\nIf: NOT_DECLARED, 0, 1, FALSE\nEnd\n"
    make_setup(script, expect_pack_error="line 2: Variable not defined: NOT_DECLARED")
    make_setup("If: TITLE, 0, x, FALSE\nEnd\nEnd\n", expect_pack_error="Too many END statements")
    s = make_setup(script, pack_args=["--no-check"])
    log = tmp_path / "c.log"
    r = s.run(f"/S /l={winpath(log)}")
    assert r.returncode == 314
    lines = read_trace(log).split("\r\n")
    assert lines[-3:-1] == ["    <CompileScript>", "    Script check failed (1): Variable not defined: NOT_DECLARED"]
    # The process ended at once: its support folder stays behind.
    assert [p.name for p in s.temp.iterdir()] == ["oru1"]


def test_exit_code_from_a_variable_given_on_the_command_line(make_setup):
    s = make_setup("Comment: start\nTerminate with Exit Code: $CODE$\nTerminate with Exit Code: 5\n")
    assert s.run("/S CODE=1641").returncode == 1641
    assert s.run("/S CODE=nonsense").returncode == 0
    assert list(s.temp.iterdir()) == []


def test_run_time_error_shows_the_line_and_fails_the_setup(make_setup):
    s = make_setup("Comment: x\nInstall Files: a, b, $TARGETDIR$\nTerminate with Exit Code: 7\n")
    r = s.run("", close_boxes=True)
    assert r.returncode == 1603
    # The message's two carriage returns arrive as line ends in text mode.
    assert ("BOX: Test Product - Tarnwickdale Wizard | Runtime error in setup script:\n\nLine 2: "
            "Unable to obtain command headers. Please rebuild your project.") in r.stdout
    r = s.run("/S", close_boxes=True)
    assert r.returncode == 1603
    assert "BOX:" not in r.stdout


def test_reboot_and_resume_writes_the_run_entry_once(make_setup, wine_env, tmp_path):
    s = make_setup("Comment: x\nReboot and Resume\nTerminate with Exit Code: 9\n")
    reg(wine_env, "delete", RUN_KEY, "/v", RESUME_NAME, "/f")
    try:
        log = tmp_path / "r.log"
        r = s.run(f"/S /norestart MYPROP=1 /l={winpath(log)}")
        assert r.returncode == 0
        q = reg(wine_env, "query", RUN_KEY, "/v", RESUME_NAME)
        assert q.returncode == 0, q.stderr
        want = f"{winpath(s.exe)} /S /norestart MYPROP=1 /l={winpath(log)}"
        assert want in q.stdout.replace("\r", ""), q.stdout
        tags = read_trace(log).split("\r\n")
        # The request is recorded while the script runs and made (here: traced) last.
        assert tags.index("    <RestartRequest>") < tags.index("  <CachedSupportDir>")
        assert tags[-4:-1] == ["  <RestartSuppressed>", "  </RestartSuppressed>", "</Tarnwickdale>"]
        # The next start removes the entry before its first command.
        s2 = make_setup("Terminate with Exit Code: 3\n")
        assert s2.run("/S").returncode == 3
        assert reg(wine_env, "query", RUN_KEY, "/v", RESUME_NAME).returncode != 0
    finally:
        reg(wine_env, "delete", RUN_KEY, "/v", RESUME_NAME, "/f")
