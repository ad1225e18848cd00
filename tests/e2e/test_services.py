"""Service, scheduled-task, access-list and share commands through packed setups
under Wine. A test service of our own (tarnsvc.exe) is installed and driven through
the service control manager; the same program reads back scheduled tasks through
the Task Scheduler and the access list of a registry key."""
import contextlib
import os
import shutil
import subprocess
import tempfile
import time

import pytest

from conftest import BUILD, TARNRUN, winpath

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


# ---- the other Windows family (95/98/Me) -----------------------------------------------------------------
#
# Wine reports itself as Windows 98 to one program when the registry asks it to
# (AppDefaults\<file name>\Version), so the setup takes the other family's paths.
# Wine's svrapi.dll has only stubs (there is no share-level server behind it), so
# the share and access-list calls go to a logging stand-in of our own
# (testtools/svrapi.dll), put beside the setup and preferred to Wine's for the run.
# The scheduler program of that family is a stand-in too (testtools/mstask.exe): it
# only shows the window by which the engine knows that the scheduler runs.

SVRAPI = BUILD / "win32" / "testtools" / "svrapi.dll"
SCHEDAGENT = BUILD / "win32" / "testtools" / "mstask.exe"


@contextlib.contextmanager
def as_windows_98(env, exe_name):
    key = "HKCU\\Software\\Wine\\AppDefaults\\" + exe_name
    subprocess.run(["wine", "reg", "add", key, "/v", "Version", "/d", "win98", "/f"], env=env, capture_output=True,
                   check=True)
    try:
        yield
    finally:
        subprocess.run(["wine", "reg", "delete", key, "/f"], env=env, capture_output=True)


def setup_9x(make_setup, tmp_path, script, output):
    s = ScriptSetup(make_setup, tmp_path, script, output)
    shutil.copy(SVRAPI, s.setup.folder / "svrapi.dll")
    return s


def run_9x(s, env, **extra):
    """One silent run with svrapi.dll taken from beside the setup. Its output goes
    through a file, not a pipe: a scheduler program the run starts inherits the
    handles and would hold a pipe open long after the setup has ended."""
    e = dict(env)
    e.update({"WINEDLLOVERRIDES": env["WINEDLLOVERRIDES"] + ";svrapi=n,b", **extra})
    e["TARNRUN_CMDLINE"] = f'"{winpath(s.setup.exe)}" /S'
    s.setup.temp.mkdir(parents=True, exist_ok=True)
    if s.out.exists():
        s.out.unlink()
    temp = winpath(s.setup.temp)
    with tempfile.TemporaryFile() as out:
        r = subprocess.run(["wine", str(TARNRUN), f"TEMP={temp}", f"TMP={temp}"], env=e, stdout=out,
                           stderr=subprocess.STDOUT, timeout=120)
        out.seek(0)
        text = out.read().decode("latin-1")
    assert r.returncode == 0 and "EXIT: 0" in text, text
    return results(s.out)


SHARES_9X = r"""
Create Share: "c:\tarn data\|", TarnData, "Shared data"
Create Share: "x:", TarnRoot, ""
Create Share: "LaserJet", TarnPrinter, "The printer"
Create Share: "c:\data", TwelveCharsX, ""
Create Share: "c:\data", ThirteenChars, "longer than the record's name field"
Create Share: "c:\data|\\SERVER9X", TarnRemote, ""
Delete Share: TarnData
Delete Share: TarnRemote|\\SERVER9X
Write to Text File: "@OUT@", "done=1", FALSE
"""


def log_lines(path):
    return path.read_text().splitlines() if path.exists() else []


def test_shares_on_the_other_family_go_through_its_server_library(make_setup, tmp_path, wine_env):
    log = tmp_path / "svrapi.log"
    s = setup_9x(make_setup, tmp_path, SHARES_9X, "shares9x")
    with as_windows_98(wine_env, "shares9x.exe"):
        assert run_9x(s, wine_env, TARN_SVRAPI_LOG=winpath(log)) == [["done", "1"]]
    common = "level=50 size=42"
    assert log_lines(log) == [
        f"ShareAdd server=- {common} name=TarnData type=0 flags=0x102 remark=Shared data path=C:\\TARN DATA rw= ro=",
        f"ShareAdd server=- {common} name=TarnRoot type=0 flags=0x102 remark= path=X:\\ rw= ro=",
        f"ShareAdd server=- {common} name=TarnPrinter type=1 flags=0x102 remark=The printer path=LASERJET rw= ro=",
        f"ShareAdd server=- {common} name=TwelveCharsX type=0 flags=0x102 remark= path=C:\\DATA rw= ro=",
        # A name longer than 12 characters does not fit the record: no share is made.
        f"ShareAdd server=\\\\SERVER9X {common} name=TarnRemote type=0 flags=0x102 remark= path=C:\\DATA rw= ro=",
        "ShareDel server=- name=TarnData reserved=0",
        "ShareDel server=\\\\SERVER9X name=TarnRemote reserved=0",
    ]


def wine_user(env):
    r = subprocess.run(["wine", "cmd", "/c", "echo %USERNAME%"], env=env, capture_output=True, text=True, check=True)
    return r.stdout.strip()


# Parameters as above: object, Everyone, current user, Authenticated Users, named,
# name, read, full, grant, reset empty, reset remove, file, share, registry key,
# service, printer.
ACCESS_9X = r"""
Set Access Control: "C:\TARN DATA", TRUE, TRUE, FALSE, TRUE, guest, TRUE, TRUE, TRUE, , , TRUE, , , ,
Set Access Control: "C:\TARN AUTH", FALSE, FALSE, TRUE, FALSE, , TRUE, FALSE, TRUE, , , , TRUE, , ,
Set Access Control: "C:\TARN EMPTY", , , , , , , , FALSE, TRUE, TRUE, , TRUE, , ,
Set Access Control: "C:\TARN NEW", , , , , , , , FALSE, TRUE, , , , , , TRUE
Set Access Control: "C:\TARN OPEN", , , , , , , , FALSE, FALSE, TRUE, TRUE, , , ,
Set Access Control: "C:\TARN NONE", , , , , , , , FALSE, FALSE, TRUE, TRUE, , , ,
Set Access Control: "HKCU\Software\Tarn", TRUE, , , , , TRUE, TRUE, TRUE, , , , , TRUE, ,
Set Access Control: TarnNoSuchService, TRUE, , , , , TRUE, TRUE, TRUE, , , , , , TRUE,
Set Access Control: "C:\TARN MANY", TRUE, , , , , TRUE, , TRUE, , , TRUE, , , ,
Write to Text File: "@OUT@", "done=1", FALSE
"""


def test_access_lists_on_the_other_family_are_user_lists_of_its_server_library(make_setup, tmp_path, wine_env):
    log = tmp_path / "svrapi.log"
    acl = tmp_path / "svrapi.log.acl"
    many = [f"USER{i:04}=0x81" for i in range(400)]
    acl.write_text("C:\\TARN DATA\tGUEST=0x1;OTHERUSER=0x81\n"
                   "C:\\TARN EMPTY\t*=0xB7\n"
                   "C:\\TARN OPEN\tSOMEONE=0x81\n"
                   # A record larger than the first buffer the engine reads it into.
                   "C:\\TARN MANY\t" + ";".join(many) + "\n")
    user = wine_user(wine_env)
    assert user and user not in ("*", "guest"), user
    s = setup_9x(make_setup, tmp_path, ACCESS_9X, "access9x")
    with as_windows_98(wine_env, "access9x.exe"):
        assert run_9x(s, wine_env, TARN_SVRAPI_LOG=winpath(log)) == [["done", "1"]]

    def get(res):
        return f"AccessGetInfo server=- resource={res} level=2"

    def set_(res, entries):
        return f"AccessSetInfo server=- resource={res} level=2 parmnum=0 record={res} entries={entries}"

    data = "C:\\TARN DATA"
    others = "GUEST=0x1;OTHERUSER=0x81"
    assert log_lines(log) == [
        # Everyone ("*"), the current user and the named account, each read then full;
        # other users keep their entries, the account's own (in any letter case) go.
        get(data),
        set_(data, f"{others};*=0x81"),
        set_(data, f"{others};*=0xB7"),
        set_(data, f"{others};*=0xB7;{user}=0x81"),
        set_(data, f"{others};*=0xB7;{user}=0xB7"),
        set_(data, f"OTHERUSER=0x81;*=0xB7;{user}=0xB7;guest=0x81"),
        set_(data, f"OTHERUSER=0x81;*=0xB7;{user}=0xB7;guest=0xB7"),
        # Authenticated Users are every user too; a resource without a record gets one.
        get("C:\\TARN AUTH"),
        "AccessAdd server=- level=2 resource=C:\\TARN AUTH entries=*=0x81",
        # Reset to an empty list: one write, never through "no record" (open to all).
        get("C:\\TARN EMPTY"),
        set_("C:\\TARN EMPTY", ""),
        get("C:\\TARN NEW"),
        "AccessAdd server=- level=2 resource=C:\\TARN NEW entries=",
        # Reset by removing the list: the record goes; without one nothing is written.
        get("C:\\TARN OPEN"),
        "AccessDel server=- resource=C:\\TARN OPEN",
        get("C:\\TARN NONE"),
        # Registry keys and services have no access lists on that family: no call.
        get("C:\\TARN MANY"),  # the record too large for the first buffer
        get("C:\\TARN MANY"),  # read again in one large enough
        set_("C:\\TARN MANY", ";".join(many) + ";*=0x81"),
    ]
    assert sorted(acl.read_text().splitlines()) == sorted([
        f"C:\\TARN DATA\tOTHERUSER=0x81;*=0xB7;{user}=0xB7;guest=0xB7",
        "C:\\TARN AUTH\t*=0x81",
        "C:\\TARN EMPTY\t",
        "C:\\TARN NEW\t",
        "C:\\TARN MANY\t" + ";".join(many) + ";*=0x81",
    ])


SCHEDULE_9X = r"""
Set Variable: LASTERROR, ""
Schedule Task: Tarn9xDaily, , , , TRUE, "every day", "07:45", , , "C:\windows\notepad.exe", , , ,
Write to Text File: "@OUT@", "error=$LASTERROR$", FALSE
"""

DELETE_9X = r"""
Delete Scheduled Task: Tarn9xDaily,
Write to Text File: "@OUT@", "done=1", FALSE
"""


def test_schedule_task_on_the_other_family_starts_the_scheduler_program(make_setup, tmp_path, wine_env):
    system = [os.path.join(wine_env["WINEPREFIX"], "drive_c", "windows", d) for d in ("system32", "syswow64")]
    agents = [os.path.join(d, "mstask.exe") for d in system]
    assert not any(os.path.exists(a) for a in agents), "the prefix has a scheduler program of its own"
    agent_log = tmp_path / "agent.log"
    job = task_file(wine_env, "Tarn9xDaily")
    extra = {"TARN_SCHEDAGENT_LOG": winpath(agent_log)}
    schedule = ScriptSetup(make_setup, tmp_path, SCHEDULE_9X, "sched9x")
    delete = ScriptSetup(make_setup, tmp_path, DELETE_9X, "delsched9x")
    try:
        with as_windows_98(wine_env, "sched9x.exe"), as_windows_98(wine_env, "delsched9x.exe"):
            # No scheduler program: the task scheduler is not available, nothing is written.
            assert run_9x(schedule, wine_env, **extra) == [["error", ""]]
            assert not os.path.exists(job) and not agent_log.exists()

            for a in agents:
                shutil.copy(SCHEDAGENT, a)
            assert run_9x(schedule, wine_env, **extra) == [["error", ""]]
            assert log_lines(agent_log) == ["started"]
            assert os.path.exists(job)
            info, triggers = parse_task(tool(wine_env, "task", "Tarn9xDaily"))
            assert [(t["trigger"], t["interval"], t["time"]) for t in triggers] == [("1", "1", "07:45")], triggers

            # The program runs now: it is found by its window and not started again.
            assert run_9x(delete, wine_env, **extra) == [["done", "1"]]
            assert not os.path.exists(job)
            assert log_lines(agent_log) == ["started"]
    finally:
        (tmp_path / "agent.log.stop").write_text("")
        time.sleep(1)
        for a in agents:
            if os.path.exists(a):
                os.unlink(a)
        if os.path.exists(job):
            os.unlink(job)
