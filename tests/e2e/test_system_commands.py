"""File, folder and system-information commands through packed setups under Wine:
the scripts write their results with Write to Text File; the tests compare them
with what Wine reports through other routes (cmd, reg, the host file system)."""
import os
import re
import shutil
import subprocess

import pytest

from conftest import BUILD, winpath

REGSERVER = BUILD / "win32" / "testtools" / "regserver.dll"
REGSERVER_EXE = BUILD / "win32" / "testtools" / "regserverexe.exe"
TEST_KEY = "HKCU\\Software\\Tarnwickdale Test"


def run_script(make_setup, tmp_path, script, output="setup", **subst):
    out = tmp_path / f"out-{output}.txt"
    subst["OUT"] = winpath(out)
    for k, v in subst.items():
        script = script.replace(f"@{k}@", v)
    s = make_setup(script, output=output)
    r = s.run("/S")
    assert r.returncode == 0, r.stdout + r.stderr
    data = out.read_bytes()
    assert data.endswith(b"\r\n")
    return dict(line.split("=", 1) for line in data.decode("latin-1").split("\r\n")[:-1])


def wine_out(env, *args):
    r = subprocess.run(["wine", *args], env=env, capture_output=True, text=True, errors="replace")
    return r.stdout.strip()


def wine_echo(env, name):
    return wine_out(env, "cmd", "/c", "echo", f"%{name}%")


def wow64_prefix(env):
    return os.path.isdir(os.path.join(env["WINEPREFIX"], "drive_c", "windows", "syswow64"))


# ---- Windows version -------------------------------------------------------------------------------

# Each row: Wine's Windows version setting for the setup program, then what the
# engine reads from it: name, service-pack number, server (68), at least 6.0 (69),
# the Server 2008 test (76), the NT family (18), at least 5.1 (25).
VERSIONS = [
    ("win2k", "2000", "4", "FALSE", "FALSE", "FALSE", "TRUE", "FALSE"),
    ("winxp", "XP", "3", "FALSE", "FALSE", "FALSE", "TRUE", "TRUE"),
    ("win2003", "2003", "2", "TRUE", "FALSE", "FALSE", "TRUE", "TRUE"),
    ("vista", "VISTA", "2", "FALSE", "TRUE", "FALSE", "TRUE", "TRUE"),
    ("win2008", "2008", "2", "TRUE", "TRUE", "TRUE", "TRUE", "TRUE"),
    ("win10", "UNKNOWN", "0", "FALSE", "TRUE", "FALSE", "TRUE", "TRUE"),
]

VERSION_SCRIPT = r"""
Get OS or SP Level: NAME, TRUE
Get OS or SP Level: name2, -1
Get OS or SP Level: SP, FALSE
Get System Settings: S68, 68
Get System Settings: S69, 69
Get System Settings: S76, 76
Get System Settings: S18, 18
Get System Settings: S25, 25
Get System Settings: S19, 19
Get System Settings: S23, 23
Write to Text File: "@OUT@", "v=$NAME$|$NAME2$|$SP$|$S68$|$S69$|$S76$|$S18$|$S25$|$S19$|$S23$", FALSE
"""


@pytest.mark.parametrize("wine_version,name,sp,server,v60,s2008,nt,v51", VERSIONS)
def test_windows_version_words(make_setup, tmp_path, wine_env, wine_version, name, sp, server, v60, s2008, nt, v51):
    exe = f"osv{wine_version}"
    key = f"HKCU\\Software\\Wine\\AppDefaults\\{exe}.exe"
    subprocess.run(["wine", "reg", "add", key, "/v", "Version", "/d", wine_version, "/f"], env=wine_env,
                   capture_output=True, check=True)
    try:
        got = run_script(make_setup, tmp_path, VERSION_SCRIPT, output=exe)
    finally:
        subprocess.run(["wine", "reg", "delete", key, "/f"], env=wine_env, capture_output=True)
    # A missing result variable is defined under its upper-cased name (NAME2).
    assert got["v"] == f"{name}|{name}|{sp}|{server}|{v60}|{s2008}|{nt}|{v51}|TRUE|TRUE"


def test_default_version_agrees_with_ver(make_setup, tmp_path, wine_env):
    m = re.search(r"(\d+)\.(\d+)\.(\d+)", wine_out(wine_env, "cmd", "/c", "ver"))
    assert m, "cmd /c ver gave no version"
    major, minor = int(m.group(1)), int(m.group(2))
    got = run_script(make_setup, tmp_path, VERSION_SCRIPT)
    fields = got["v"].split("|")
    at_least = lambda M, mi: "TRUE" if (major, minor) >= (M, mi) else "FALSE"
    assert fields[4] == at_least(6, 0)
    assert fields[7] == at_least(5, 1)
    assert fields[0] == {(5, 0): "2000", (5, 1): "XP", (5, 2): "2003"}.get((major, minor), fields[0])
    if (major, minor) >= (6, 1):
        assert fields[0] == "UNKNOWN"
    # The server test follows the product type Windows keeps in the registry.
    options = "HKLM\\System\\CurrentControlSet\\Control\\ProductOptions"
    product = reg_query(wine_env, options, "ProductType")
    assert fields[3] == ("FALSE" if product == "WinNT" else "TRUE"), product


# ---- Get System Settings: the machine ------------------------------------------------------------------

SETTINGS_SCRIPT = r"""
Get System Settings: ADMIN, 0
Get System Settings: NOT_NT, 17
Get System Settings: MEM32, 1
Get System Settings: S800, 8
Get System Settings: S1024, 9
Get System Settings: S1280, 10
Get System Settings: S1600, 11
Get System Settings: S1920, 12
Get System Settings: B8, 13
Get System Settings: B16, 14
Get System Settings: B24, 15
Get System Settings: B32, 16
Get System Settings: LANGID, 33
Get System Settings: LANGNAME, 34
Get System Settings: USER, 60
Get System Settings: COMPUTER, 61
Get System Settings: PRIV, 63
Get System Settings: DPI, 64
Get System Settings: WOW, 65
Get System Settings: VMW, 70
Get System Settings: VPC, 71
Get System Settings: PHYS, 74
Get System Settings: ARCH, 75
Get System Settings: OUTSIDE, 78
Write to Text File: "@OUT@", "admin=$ADMIN$|$NOT_NT$|$MEM32$|$PRIV$", FALSE
Write to Text File: "@OUT@", "screen=$S800$|$S1024$|$S1280$|$S1600$|$S1920$", FALSE
Write to Text File: "@OUT@", "bits=$B8$|$B16$|$B24$|$B32$", FALSE
Write to Text File: "@OUT@", "lang=$LANGID$|$LANGNAME$", FALSE
Write to Text File: "@OUT@", "user=$USER$", FALSE
Write to Text File: "@OUT@", "computer=$COMPUTER$", FALSE
Write to Text File: "@OUT@", "dpi=$DPI$", FALSE
Write to Text File: "@OUT@", "wow=$WOW$|$ARCH$", FALSE
Write to Text File: "@OUT@", "vm=$VMW$|$VPC$|$PHYS$", FALSE
Write to Text File: "@OUT@", "outside=[$OUTSIDE$]", FALSE
"""


def test_system_settings_describe_this_machine(make_setup, tmp_path, wine_env):
    got = run_script(make_setup, tmp_path, SETTINGS_SCRIPT)
    # Wine's user is an administrator of an NT system with more than 30 MB.
    assert got["admin"] == "TRUE|FALSE|TRUE|ADMIN"
    # The X screen the tests run on, read through X itself.
    dims = subprocess.run(["xdpyinfo"], env=wine_env, capture_output=True, text=True).stdout
    m = re.search(r"dimensions:\s+(\d+)x(\d+) pixels", dims)
    depth = re.search(r"depth of root window:\s+(\d+) planes", dims)
    if m:
        w, h = int(m.group(1)), int(m.group(2))
        sizes = [(800, 600), (1024, 768), (1280, 1024), (1600, 1200), (1920, 1440)]
        expect = ["TRUE" if (w >= W and h >= H) or (h >= W and w >= H) else "FALSE" for W, H in sizes]
        assert got["screen"] == "|".join(expect)
    bits = got["bits"].split("|")
    assert bits == sorted(bits, reverse=True), "colour depth tests must fall off monotonically"
    if depth and int(depth.group(1)) >= 24:
        assert bits[:3] == ["TRUE", "TRUE", "TRUE"]
    lang_id, lang_name = got["lang"].split("|")
    assert lang_id.isdigit() and lang_name
    assert got["user"].upper() == wine_echo(wine_env, "USERNAME").upper()
    assert got["computer"] == wine_echo(wine_env, "COMPUTERNAME")[:15]
    assert got["dpi"] == "96"
    assert got["wow"] == ("TRUE|AMD64" if wow64_prefix(wine_env) else "FALSE|X86")
    vmw, vpc, phys = got["vm"].split("|")
    assert vpc == "FALSE"  # no Virtual PC here; its probe faulted and the engine went on
    assert phys == ("TRUE" if vmw == "FALSE" else "FALSE")
    assert got["outside"] == "[]"


def test_setting_or_folder_code_that_is_not_an_integer_is_a_run_time_error(make_setup, tmp_path):
    for command in ("Get System Settings: R, abc", "Get Folder Location: R, abc, FALSE"):
        out = tmp_path / "after.txt"
        s = make_setup(f'{command}\nWrite to Text File: "{winpath(out)}", not reached, FALSE\n')
        r = s.run("", close_boxes=True)
        assert r.returncode == 1603
        assert 'Line 1: Parameter 2 of "' in r.stdout and 'is not an integer: "abc"' in r.stdout, r.stdout
        assert not out.exists()


# ---- Get Folder Location ------------------------------------------------------------------------------

FOLDER_SCRIPT = r"""
Get Folder Location: WIN, 25, FALSE
Get Folder Location: SYS32, 23, FALSE
Get Folder Location: APPDATA, 15, FALSE
Get Folder Location: COMMONAPPDATA, 15, TRUE
Get Folder Location: PF32, 20, FALSE
Get Folder Location: CF32, 20, true
Get Folder Location: DESKTOP, 17, FALSE
Get Folder Location: QUICK, 26, FALSE
Get Folder Location: NONE, 28, TRUE
Get Folder Location: WEB, 27, FALSE
Set 64 Bit Mode: , , TRUE
Get Folder Location: SYS64, 23, -1
Get Folder Location: PF64, 20, FALSE
Write to Text File: "@OUT@", "win=$WIN$", FALSE
Write to Text File: "@OUT@", "sys=$SYS32$|$SYS64$", FALSE
Write to Text File: "@OUT@", "appdata=$APPDATA$|$COMMONAPPDATA$", FALSE
Write to Text File: "@OUT@", "pf=$PF32$|$CF32$|$PF64$", FALSE
Write to Text File: "@OUT@", "desktop=$DESKTOP$", FALSE
Write to Text File: "@OUT@", "quick=$QUICK$", FALSE
Write to Text File: "@OUT@", "none=[$NONE$]|[$WEB$]", FALSE
"""


def reg_query(env, key, value, view=None):
    args = ["reg", "query", key, "/v", value] + ([f"/reg:{view}"] if view else [])
    m = re.search(r"REG_\w+\s+(.*)", wine_out(env, *args))
    return m.group(1).strip() if m else ""


def test_folder_locations(make_setup, tmp_path, wine_env):
    got = run_script(make_setup, tmp_path, FOLDER_SCRIPT)
    windir = wine_echo(wine_env, "windir")
    assert got["win"].lower() == windir.lower() + "\\"
    sys32, sys64 = got["sys"].split("|")
    if wow64_prefix(wine_env):
        assert sys32.lower() == windir.lower() + "\\syswow64\\"
    else:
        assert sys32.lower() == windir.lower() + "\\system32\\"
    assert sys64.lower() == windir.lower() + "\\system32\\"
    shell = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"
    common = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"
    appdata = reg_query(wine_env, shell, "AppData")
    assert got["appdata"] == f"{appdata}\\|{reg_query(wine_env, common, 'Common AppData')}\\"
    assert got["desktop"] == reg_query(wine_env, shell, "Desktop") + "\\"
    assert got["quick"] == appdata + "\\Microsoft\\Internet Explorer\\Quick Launch\\"
    cv = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion"
    view32 = "32" if wow64_prefix(wine_env) else None
    view64 = "64" if wow64_prefix(wine_env) else None
    assert got["pf"] == "|".join([reg_query(wine_env, cv, "ProgramFilesDir", view32) + "\\",
                                  reg_query(wine_env, cv, "CommonFilesDir", view32) + "\\",
                                  reg_query(wine_env, cv, "ProgramFilesDir", view64) + "\\"])
    # A code outside the table, and a web root on a machine without a web server: never a lone "\".
    assert got["none"] == "[]|[]"


# ---- files and folders ----------------------------------------------------------------------------------

FILES_SCRIPT = r"""
Does File/Folder Exist: E1, "@ROOT@\find\y.txt", TRUE
Does File/Folder Exist: E2, "@ROOT@\find\y.txt", FALSE
Does File/Folder Exist: E3, "@ROOT@\find\Sub", TRUE
Does File/Folder Exist: E4, "@ROOT@\find\Sub", FALSE
Does File/Folder Exist: E5, "@ROOT@\find\missing", TRUE
Does File/Folder Exist: E6, "@ROOT@\find\missing", FALSE
Write to Text File: "@OUT@", "exist=$E1$|$E2$|$E3$|$E4$|$E5$|$E6$", FALSE
Find All Files: "@ROOT@\find\*.txt", TRUE, TRUE, F1
Find All Files: "@ROOT@\find\*.txt", TRUE, FALSE, F2
Find All Files: "@ROOT@\find\*.txt", FALSE, TRUE, F3
Find All Files: "@ROOT@\find\*.txt", FALSE, FALSE, F4
Find All Files: "@ROOT@\find\*.none", TRUE, FALSE, F5
Find All Files: "@ROOT@\two words\*.*", FALSE, FALSE, F6
Write to Text File: "@OUT@", "find1=$F1$", FALSE
Write to Text File: "@OUT@", "find2=$F2$", FALSE
Write to Text File: "@OUT@", "find3=$F3$", FALSE
Write to Text File: "@OUT@", "find4=$F4$", FALSE
Write to Text File: "@OUT@", "find5=[$F5$]", FALSE
Write to Text File: "@OUT@", "find6=$F6$", FALSE
Delete Files Recursive: "@ROOT@\del\*.tmp"
Check Disk Space: FREE, "@ROOT@", TRUE
Check Disk Space: TOTAL, "@ROOT@\", FALSE
Check Disk Space: NODISK, "K:\nothing", TRUE
Write to Text File: "@OUT@", "disk=$FREE$|$TOTAL$|$NODISK$", FALSE
"""


def test_files_and_folders(make_setup, tmp_path):
    root = tmp_path / "root"
    for rel in ["find/Sub/x.txt", "find/y.txt", "find/z.log", "two words/a b.txt",
                "del/a.tmp", "del/b.txt", "del/OnlyTmp/c.tmp", "del/OnlyTmp/Deeper/d.tmp",
                "del/Keep/e.tmp", "del/Keep/f.doc"]:
        p = root / rel
        p.parent.mkdir(parents=True, exist_ok=True)
        p.write_text(rel)
    (root / "del" / "Empty").mkdir()
    os.chmod(root / "del" / "a.tmp", 0o444)  # read-only: its attributes are set to normal first
    r = winpath(root)
    got = run_script(make_setup, tmp_path, FILES_SCRIPT, ROOT=r)
    assert got["exist"] == "TRUE|FALSE|FALSE|TRUE|FALSE|FALSE"
    assert got["find1"] == f"{r}\\find\\Sub\\x.txt|{r}\\find\\Sub|{r}\\find\\y.txt"
    assert got["find2"] == f"{r}\\find\\Sub\\x.txt|{r}\\find\\y.txt"
    assert got["find3"] == f"{r}\\find\\Sub|{r}\\find\\y.txt"
    assert got["find4"] == f"{r}\\find\\y.txt"
    assert got["find5"] == "[]"
    assert got["find6"] == f'"{r}\\two words\\a b.txt"'
    left = sorted(str(p.relative_to(root / "del")) for p in (root / "del").rglob("*"))
    assert left == ["Keep", "Keep/f.doc", "b.txt"]
    free, total, nodisk = got["disk"].split("|")
    st = os.statvfs(root)
    assert abs(int(total) - st.f_blocks * st.f_frsize) <= st.f_frsize * 1024
    assert abs(int(free) - st.f_bavail * st.f_frsize) <= max(64 << 20, int(free) // 20)
    assert nodisk == "0"


def test_delete_files_recursive_leaves_unrelated_folders(make_setup, tmp_path):
    """The pattern's own folder stays; a sibling folder is not touched."""
    root = tmp_path / "root"
    (root / "target").mkdir(parents=True)
    (root / "target" / "only.tmp").write_text("x")
    (root / "sibling").mkdir()
    (root / "sibling" / "s.tmp").write_text("x")
    s = make_setup(f'Delete Files Recursive: "{winpath(root)}\\target\\*.tmp"\n')
    assert s.run("/S").returncode == 0
    assert (root / "target").is_dir() and not (root / "target" / "only.tmp").exists()
    assert (root / "sibling" / "s.tmp").exists()


# ---- versions and registration -----------------------------------------------------------------------

VERSION_FILES_SCRIPT = r"""
Get File Version: "@DLL@", V1
Get File Version: "@TXT@", V2
Get File Version: "@ROOT@\missing.dll", V3
Check File Version: C1, "@DLL@", FALSE, , 6.0
Check File Version: C2, "@DLL@", FALSE, , 6.0.0.1
Check File Version: C3, "@DLL@", FALSE, , 6.0.0.2
Check File Version: C4, "@DLL@", FALSE, , 5.99
Check File Version: C5, "@DLL@", TRUE, "@TXT@", 99
Check File Version: C6, "@TXT@", TRUE, "@DLL@",
Check File Version: C7, "@DLL@", FALSE, , 
Write to Text File: "@OUT@", "get=$V1$|$V2$|$V3$", FALSE
Write to Text File: "@OUT@", "check=$C1$|$C2$|$C3$|$C4$|$C5$|$C6$|$C7$", FALSE
Register Library: "@DLL@", TRUE, R1
Read Registry: AFTER1, 1, "Software\Tarnwickdale Test", Registered
Register Library: "@DLL@", FALSE, R2
Check Registry: AFTER2, 1, "Software\Tarnwickdale Test", Registered
Register Library: "@DLL@", FALSE, R3
Register Library: "@TXT@", TRUE, R4
Register Library: "@SYSDLL@", TRUE, R5
Register Library: "@ROOT@\missing.dll", TRUE, R6
Register Library: "@DLL@", TRUE, 
Read Registry: AFTER3, 1, "Software\Tarnwickdale Test", Registered
Write to Text File: "@OUT@", "reg=$R1$|$AFTER1$|$R2$|$AFTER2$|$R3$|$R4$|$R5$|$R6$|$AFTER3$", FALSE
"""


def test_file_versions_and_library_registration(make_setup, tmp_path, wine_env):
    root = tmp_path / "lib folder"
    root.mkdir()
    dll = root / "regserver.dll"
    shutil.copy(REGSERVER, dll)
    txt = root / "notes.txt"
    txt.write_text("no version here")
    subprocess.run(["wine", "reg", "delete", TEST_KEY, "/f"], env=wine_env, capture_output=True)
    try:
        got = run_script(make_setup, tmp_path, VERSION_FILES_SCRIPT, DLL=winpath(dll), TXT=winpath(txt),
                         ROOT=winpath(root), SYSDLL="C:\\windows\\system32\\kernel32.dll")
    finally:
        subprocess.run(["wine", "reg", "delete", TEST_KEY, "/f"], env=wine_env, capture_output=True)
    assert got["get"] == "6.0.0.1|0.0.0.0|0.0.0.0"
    # 6.0 reads as 6.0.0.0; greater only, never equal; an empty text is 0.0.0.0.
    assert got["check"] == "TRUE|FALSE|FALSE|TRUE|TRUE|FALSE|TRUE"
    # Registering ran the DLL's own DllRegisterServer (it wrote its path); unregistering
    # removed the value; a second unregister, a text file, a DLL without the export and a
    # missing file fail; a line without a result variable still registers.
    assert got["reg"] == f"TRUE|{winpath(dll)}|TRUE|NO$VALUE|FALSE|FALSE|FALSE|FALSE|{winpath(dll)}"


def test_check_file_version_with_a_bad_reference_text_is_a_run_time_error(make_setup, tmp_path):
    out = tmp_path / "after.txt"
    s = make_setup(f'Check File Version: C, "{winpath(REGSERVER)}", FALSE, , 6.x.1\n'
                   f'Write to Text File: "{winpath(out)}", not reached, FALSE\n')
    r = s.run("", close_boxes=True)
    assert r.returncode == 1603
    assert 'Line 1: Parameter 5 of "Check File Version" is not a version: "6.x.1"' in r.stdout, r.stdout
    assert not out.exists()


REDIRECTION_SCRIPT = r"""
Does File/Folder Exist: A32, "@SYS@\wow64.dll", TRUE
Does File/Folder Exist: D32, "@SYS@\drivers", FALSE
Find All Files: "@SYS@\wow64.dll", FALSE, FALSE, F32
Get File Version: "@SYS@\conhost.exe", V32
Set 64 Bit Mode: , , TRUE
Does File/Folder Exist: A64, "@SYS@\wow64.dll", TRUE
Does File/Folder Exist: D64, "@SYS@\drivers", FALSE
Find All Files: "@SYS@\wow64.dll", FALSE, FALSE, F64
Get File Version: "@SYS@\conhost.exe", V64
Write to Text File: "@OUT@", "32=$A32$|$D32$|[$F32$]|$V32$", FALSE
Write to Text File: "@OUT@", "64=$A64$|$D64$|[$F64$]", FALSE
Write to Text File: "@OUT@", "v64=$V64$", FALSE
"""


def test_64_bit_mode_sees_the_native_system_folder(make_setup, tmp_path, wine_env):
    """wow64.dll, conhost.exe (with a version) and the drivers folder exist only in the 64-bit system folder: a
    32-bit engine sees them only with redirection off, also on the search's own thread."""
    if not wow64_prefix(wine_env):
        pytest.skip("a 32-bit Wine prefix has no redirection")
    sys32 = wine_echo(wine_env, "windir") + "\\system32"
    got = run_script(make_setup, tmp_path, REDIRECTION_SCRIPT, SYS=sys32)
    assert got["32"] == "FALSE|FALSE|[]|0.0.0.0"  # conhost.exe: 64-bit only as well
    assert got["64"] == f"TRUE|TRUE|[{sys32}\\wow64.dll]"
    assert got["v64"] != "0.0.0.0" and re.fullmatch(r"\d+\.\d+\.\d+\.\d+", got["v64"])


EXE_SCRIPT = r"""
Register Library: "@EXE@", @REGISTER@, R
Register Library: "@ROOT@\missing.exe", TRUE, MISSING
Register Library: "@TLB@", TRUE, TLB
Register Library: "@ROOT@\fake.TLB", TRUE, FAKETLB
Write to Text File: "@OUT@", "exe=$R$|$MISSING$|$TLB$|$FAKETLB$", FALSE
"""


def wait_for_value(env, present, timeout=30):
    """The program is started without waiting: poll until its value appears (or goes)."""
    import time
    deadline = time.time() + timeout
    while True:
        value = reg_query(env, TEST_KEY, "ExeRegistered")
        if bool(value) == present or time.time() > deadline:
            return value
        time.sleep(0.5)


def test_programs_and_type_libraries_register(make_setup, tmp_path, wine_env):
    root = tmp_path / "exe folder"
    root.mkdir()
    exe = root / "server.exe"
    shutil.copy(REGSERVER_EXE, exe)
    (root / "fake.TLB").write_text("not a type library")
    # The prefix's own OLE type library: registering it again changes nothing.
    tlb = wine_echo(wine_env, "windir") + "\\system32\\stdole2.tlb"
    subprocess.run(["wine", "reg", "delete", TEST_KEY, "/f"], env=wine_env, capture_output=True)
    try:
        subst = dict(EXE=winpath(exe), ROOT=winpath(root), TLB=tlb)
        got = run_script(make_setup, tmp_path, EXE_SCRIPT, output="regon", REGISTER="TRUE", **subst)
        assert got["exe"] == "TRUE|FALSE|TRUE|FALSE"
        assert wait_for_value(wine_env, True) == f'"{winpath(exe)}" /regserver'
        got = run_script(make_setup, tmp_path, EXE_SCRIPT, output="regoff", REGISTER="FALSE", **subst)
        assert got["exe"] == "TRUE|FALSE|TRUE|FALSE"
        assert wait_for_value(wine_env, False) == ""
    finally:
        subprocess.run(["wine", "reg", "delete", TEST_KEY, "/f"], env=wine_env, capture_output=True)


PROGRESS_SCRIPT = r"""
Find All Files: "@ROOT@\*.txt", TRUE, FALSE, ALL
Write to Text File: "@OUT@", "progress=$VOXL_thProgress$|$VOXL_thMax$|$VOXL_thProgressText$", FALSE
Set Variable: VOXL_thCancelled, TRUE
Find All Files: "@ROOT@\*.txt", TRUE, TRUE, CUT
Set Variable: VOXL_thCancelled, FALSE
Write to Text File: "@OUT@", "cancelled=$CUT$", FALSE
"""


def test_find_all_files_publishes_progress_and_stops_on_cancel(make_setup, tmp_path):
    root = tmp_path / "root"
    (root / "Sub").mkdir(parents=True)
    (root / "Sub" / "x.txt").write_text("x")
    (root / "y.txt").write_text("y")
    r = winpath(root)
    got = run_script(make_setup, tmp_path, PROGRESS_SCRIPT, ROOT=r)
    # Two folders entered (one step each, out of 100); the text is the last file found.
    assert got["progress"] == f"2|100|{r}\\y.txt"
    # A cancelled search ends after its first find, with what it has.
    assert got["cancelled"] == f"{r}\\Sub\\x.txt"


WEB_ROOT_SCRIPT = r"""
Get Folder Location: WEB, 27, FALSE
Get Folder Location: BOOT, 9, TRUE
Write to Text File: "@OUT@", "web=$WEB$|$BOOT$", FALSE
"""

INETSTP = "HKLM\\Software\\Microsoft\\InetStp"
W3SVC = "HKLM\\System\\CurrentControlSet\\Services\\W3SVC"
ROOTS = W3SVC + "\\Parameters\\Virtual Roots"


@pytest.mark.parametrize("www_root,slash,slash_comma,expected", [
    ("%SystemDrive%\\inetpub\\wwwroot", "d:\\ignored,,201", None, "C:\\inetpub\\wwwroot\\"),
    (None, "c:\\web,,201", None, "c:\\web\\"),
    (None, ",,201", "d:\\alt,,5", "d:\\alt\\"),
    (None, None, None, ""),
])
def test_web_root_folder(make_setup, tmp_path, wine_env, www_root, slash, slash_comma, expected):
    def add(key, name, value, kind="REG_SZ", view=None):
        args = ["wine", "reg", "add", key, "/v", name, "/t", kind, "/d", value, "/f"] + ([f"/reg:{view}"] if view else [])
        subprocess.run(args, env=wine_env, capture_output=True, check=True)
    try:
        if www_root is not None:  # the engine reads the 32-bit view outside 64-bit mode
            add(INETSTP, "PathWWWRoot", www_root, "REG_EXPAND_SZ", view="32" if wow64_prefix(wine_env) else None)
        if slash is not None:
            add(ROOTS, "/", slash)
        if slash_comma is not None:
            add(ROOTS, "/,", slash_comma)
        got = run_script(make_setup, tmp_path, WEB_ROOT_SCRIPT)
    finally:
        for key, view in ((INETSTP, "/reg:32"), (INETSTP, "/reg:64"), (W3SVC, None)):
            subprocess.run(["wine", "reg", "delete", key, "/f"] + ([view] if view else []), env=wine_env,
                           capture_output=True)
    boot = reg_query(wine_env, "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Setup", "BootDir",
                     "32" if wow64_prefix(wine_env) else None)
    assert got["web"] == f"{expected}|{boot.rstrip(chr(92))}\\"
