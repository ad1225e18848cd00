"""Service, scheduled-task, access-list and share commands through packed setups
under Wine. A test service of our own (tarnsvc.exe) is installed and driven through
the service control manager; the same program reads back scheduled tasks through
the Task Scheduler and the access list of a registry key."""
import os
import subprocess
import tempfile

import pytest

from conftest import BUILD, winpath

TARNSVC = BUILD / "win32" / "testtools" / "tarnsvc.exe"
SERVICE = "TarnTestService"
TEST_KEY = "Software\\Tarnwickdale Access Test"


def tool(env, *args, check=True):
    # Output through a file, not a pipe: a Wine server or service this call starts
    # inherits the handles and would hold a pipe open long after the tool has ended.
    with tempfile.TemporaryFile() as out:
        r = subprocess.run(["wine", str(TARNSVC), *args], env=env, stdout=out, stderr=subprocess.STDOUT, timeout=60)
        out.seek(0)
        text = out.read().decode("latin-1").replace("\r\n", "\n")
    if check:
        assert r.returncode == 0, f"tarnsvc {args}: {r.returncode} {text}"
    return text


def results(path):
    data = path.read_bytes()
    assert data.endswith(b"\r\n")
    pairs = [line.split("=", 1) for line in data.decode("latin-1").split("\r\n")[:-1]]
    return pairs


class ScriptSetup:
    """One packed setup run as often as a test needs; each run's results (k=v lines)."""

    def __init__(self, make_setup, tmp_path, script, output):
        self.out = tmp_path / f"out-{output}.txt"
        self.setup = make_setup(script.replace("@OUT@", winpath(self.out)), output=output)

    def run(self):
        if self.out.exists():
            self.out.unlink()
        r = self.setup.run("/S")
        assert r.returncode == 0, r.stdout + r.stderr
        return results(self.out)


# ---- Check Service ---------------------------------------------------------------------------------

CHECK_SCRIPT = f"""
Check Service: {SERVICE}, , STATE
Check Service: TarnNoSuchService, , MISSING
Write to Text File: "@OUT@", "state=$STATE$", FALSE
Write to Text File: "@OUT@", "missing=$MISSING$", FALSE
"""


def hold_prefix(env, seconds):
    """A process of the prefix that lives through a test: Wine stops its services, and
    drops what the Wine server keeps only in memory (access lists), once no program of
    the prefix runs any more."""
    return subprocess.Popen(["wine", str(TARNSVC), "hold", str(seconds)], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def release(holder):
    holder.kill()
    holder.wait()


def test_check_service_follows_the_service_through_its_states(make_setup, tmp_path, wine_env):
    s = ScriptSetup(make_setup, tmp_path, CHECK_SCRIPT, "checksvc")
    holder = hold_prefix(wine_env, 240)
    try:
        tool(wine_env, "delete", SERVICE, check=False)
        tool(wine_env, "install", SERVICE)
        try:
            # Each row: what the test does to the service, then the word the script reads.
            steps = [("start", "RUNNING"), ("pause", "PAUSED"), ("continue", "RUNNING"), ("stop", "STOPPED")]
            for action, word in steps:
                tool(wine_env, action, SERVICE)
                assert s.run() == [["state", word], ["missing", "NOTINSTALLED"]], action
        finally:
            if tool(wine_env, "state", SERVICE, check=False).strip() not in ("", "1"):
                tool(wine_env, "stop", SERVICE, check=False)
            tool(wine_env, "delete", SERVICE, check=False)
        assert s.run() == [["state", "NOTINSTALLED"], ["missing", "NOTINSTALLED"]]
    finally:
        release(holder)


# ---- Schedule Task ---------------------------------------------------------------------------------

TASKS = ["TarnWeekly", "TarnDaily", "TarnNoDay", "TarnBoot"]

TASK_SCRIPT = r"""
Set Variable: LASTERROR, ""
Schedule Task: TarnWeekly, , , , TRUE, "Weekly on MONDAY", "09:30", , , "C:\windows\notepad.exe", "C:\windows", "/a b", ,
Write to Text File: "@OUT@", "weekly=$LASTERROR$", FALSE
Schedule Task: TarnDaily, , , , TRUE, "every day", "6:15 PM", , TRUE, "C:\windows\notepad.exe", , , ,
Write to Text File: "@OUT@", "daily=$LASTERROR$", FALSE
Schedule Task: TarnNoDay, , , , TRUE, "weekends", "09:30", , , "C:\windows\notepad.exe", , , ,
Write to Text File: "@OUT@", "noday=$LASTERROR$", FALSE
Schedule Task: TarnBoot, , TRUE, TRUE, , , , , , "C:\windows\notepad.exe", , , ,
"""

DELETE_SCRIPT = r"""
Delete Scheduled Task: TarnWeekly,
Delete Scheduled Task: TarnNothingHere,
Write to Text File: "@OUT@", "after=$LASTERROR$", FALSE
"""


def task_file(env, name):
    return os.path.join(env["WINEPREFIX"], "drive_c", "windows", "tasks", name + ".job")


def parse_task(text):
    lines = [line.split("=", 1) for line in text.splitlines() if "=" in line and not line.startswith("trigger=")]
    triggers = [dict(kv.split("=", 1) for kv in line.split()) for line in text.splitlines() if line.startswith("trigger=")]
    return dict(lines), triggers


def test_schedule_task_writes_one_trigger_and_delete_removes_the_task(make_setup, tmp_path, wine_env):
    for name in TASKS:
        if os.path.exists(task_file(wine_env, name)):
            os.unlink(task_file(wine_env, name))
    try:
        got = ScriptSetup(make_setup, tmp_path, TASK_SCRIPT, "schedtask").run()
        assert got[0] == ["weekly", ""] and got[1] == ["daily", ""], got
        # A weekly schedule on no day is refused and told, and no task is saved.
        assert got[2][0] == "noday" and "no day of the week" in got[2][1], got
        assert not os.path.exists(task_file(wine_env, "TarnNoDay"))

        # Each row: task, trigger type (1 daily, 2 weekly), day bits, interval, start time, flags.
        expected = [("TarnWeekly", "2", "2", "1", "09:30", 0x2000), ("TarnDaily", "1", "0", "1", "18:15", 0x2001),
                    ("TarnBoot", "6", "0", "0", "00:00", 0x2000)]  # at system start wins over at logon
        for name, kind, days, interval, time, flags in expected:
            assert os.path.exists(task_file(wine_env, name)), name
            info, triggers = parse_task(tool(wine_env, "task", name))
            assert info["program"].lower() == "c:\\windows\\notepad.exe", info
            assert int(info["flags"], 16) == flags, info
            assert len(triggers) == 1, triggers
            t = triggers[0]
            assert (t["trigger"], t["days"], t["interval"], t["time"]) == (kind, days, interval, time), (name, t)
            assert not t["begin"].startswith("0000"), t  # a begin date is set

        got = ScriptSetup(make_setup, tmp_path, DELETE_SCRIPT, "deltask").run()
        assert got == [["after", ""]]
        assert not os.path.exists(task_file(wine_env, "TarnWeekly"))
        assert os.path.exists(task_file(wine_env, "TarnDaily"))
    finally:
        for name in TASKS:
            if os.path.exists(task_file(wine_env, name)):
                os.unlink(task_file(wine_env, name))


# ---- Set Access Control on a registry key ------------------------------------------------------------

# Parameters: object, Everyone, current user, Authenticated Users, named, name, read,
# full, grant, reset empty, reset remove, file, share, registry key, service, printer.
ACL_SCRIPT = rf"""
Set Access Control: "HKEY_CURRENT_USER\{TEST_KEY}", TRUE, FALSE, FALSE, FALSE, , TRUE, TRUE, TRUE, , , , , TRUE, ,
Set Access Control: "HKCU\{TEST_KEY}", FALSE, FALSE, TRUE, FALSE, , TRUE, FALSE, TRUE, , , , , TRUE, ,
Set Access Control: "HKCU\{TEST_KEY}", FALSE, FALSE, FALSE, FALSE, , TRUE, FALSE, TRUE, , , , , , ,
Write to Text File: "@OUT@", "done=1", FALSE
"""

RESET_SCRIPT = rf"""
Set Access Control: "HKCU\{TEST_KEY}", , , , , , , , FALSE, TRUE, , , , TRUE, ,
Write to Text File: "@OUT@", "done=1", FALSE
"""


def key_acl(env):
    out = tool(env, "acl", TEST_KEY)
    head, *aces = out.splitlines()
    entries = {}
    for line in aces:
        fields = dict(kv.split("=", 1) for kv in line.split()[1:])
        entries.setdefault(fields["sid"], []).append((fields["type"], int(fields["mask"], 16), int(fields["flags"], 16)))
    return head, entries


def test_set_access_control_grants_and_resets_a_registry_key(make_setup, tmp_path, wine_env):
    key = "HKCU\\" + TEST_KEY
    subprocess.run(["wine", "reg", "add", key, "/f"], env=wine_env, capture_output=True, check=True)
    holder = hold_prefix(wine_env, 120)
    try:
        ScriptSetup(make_setup, tmp_path, ACL_SCRIPT, "aclgrant").run()
        head, entries = key_acl(wine_env)
        # Read then full for Everyone leaves the full entry alone; Authenticated Users reads.
        assert entries.get("S-1-1-0") == [("0", 0x1F01FF, 0x3)], entries
        assert entries.get("S-1-5-11") == [("0", 0x1200A9, 0x3)], entries

        ScriptSetup(make_setup, tmp_path, RESET_SCRIPT, "aclreset").run()
        head, entries = key_acl(wine_env)
        assert head == "dacl=0" and entries == {}, (head, entries)
    finally:
        release(holder)
        subprocess.run(["wine", "reg", "delete", key, "/f"], env=wine_env, capture_output=True)


# ---- shares and file access lists: what Wine refuses ---------------------------------------------------

QUIET_SCRIPT = r"""
Set Variable: LASTERROR, ""
Create Share: "c:", TarnShare, "A test share"
Create Share: "@DIR@|", TarnShare2, ""
Delete Share: TarnShare
Delete Share: TarnShare2|
Set Access Control: TarnShare, TRUE, , , , , , TRUE, TRUE, , , , TRUE, , ,
Set Access Control: "@FILE@", TRUE, TRUE, , , , TRUE, , TRUE, , , TRUE, , , ,
Set Access Control: "@FILE@", , , , , , , , FALSE, , TRUE, TRUE, , , ,
Set Access Control: TarnNoSuchService, TRUE, , , , , , TRUE, TRUE, , , , , , TRUE,
Read from Text File: "@FILE@", LINE, EOF
Write to Text File: "@OUT@", "line=$LINE$", FALSE
Write to Text File: "@OUT@", "error=$LASTERROR$", FALSE
"""


def test_refused_share_and_file_access_changes_are_silent_and_the_script_goes_on(make_setup, tmp_path, wine_env):
    target = tmp_path / "guarded.txt"
    target.write_text("still readable\r\n")
    script = QUIET_SCRIPT.replace("@FILE@", winpath(target)).replace("@DIR@", winpath(tmp_path))
    got = ScriptSetup(make_setup, tmp_path, script, "quiet").run()
    assert got == [["line", "still readable"], ["error", ""]]
