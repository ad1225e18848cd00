"""Web server commands through packed setups under Wine. Wine has no web server:
without one every command fails silently with its documented default and the
script goes on. The IIS 7 branch runs against iisdouble.dll, a stand-in for the
interface library that logs each call: the test seeds InetStp version 7.5 in
the prefix's registry and hands the stand-in to the engine through
TARN_IIS7_LIBRARY, which the engine then writes to the support folder as
ahadmin_wrapper.dll exactly as it writes its own copy."""
import os
import shutil
import subprocess

import pytest

from conftest import BUILD, winpath

DOUBLE = BUILD / "win32" / "testtools" / "iisdouble.dll"
INETSTP = "HKLM\\SOFTWARE\\Microsoft\\InetStp"

ALL_COMMANDS = r"""
Get IIS Site List: LIST
Get IIS Site Index: "Shop", IDX
Get IIS Property: TRUE, , 4, img, Path, PROP
Get IIS Property: FALSE, , 4, , Missing, MISS
Set IIS Property: TRUE, , 4, img, Path, "C:\new"
Create IIS Site: Shop, next, 10.0.0.1, shop.test, 8080, 8443, 120, TRUE, FALSE, TRUE, FALSE, TRUE, TRUE, 50, 2
Create Virtual Folder: img, "C:\img", FALSE, TRUE, FALSE, TRUE, TRUE, FALSE, "2|ShopPool", "1", TRUE, "index.htm,default.htm", "", TRUE, FALSE, TRUE, ".log=text/plain,.bare", 4
Delete Virtual Folder: 4, img
Delete IIS Site: 4
Control IIS Site: 4, 2
IIS Anonymous User: ANON
Get System Settings: S59, 59
Write to Text File: "@OUT@", "r=$IDX$|$PROP$|$MISS$|$ANON$|$S59$|$SUPPORTDIR$", FALSE
Write to Text File: "@LIST@", "$LIST$", FALSE
"""


def reg(env, *args):
    return subprocess.run(["wine", "reg", *args], env=env, capture_output=True, text=True)


def run_all(make_setup, tmp_path, env=None):
    out, lst = tmp_path / "out.txt", tmp_path / "list.txt"
    script = ALL_COMMANDS.replace("@OUT@", winpath(out)).replace("@LIST@", winpath(lst))
    s = make_setup(script)
    r = s.run("/S", env=env)
    assert r.returncode == 0, r.stdout + r.stderr
    fields = out.read_text(encoding="latin-1").strip()
    assert fields.startswith("r="), fields
    return fields[2:].split("|"), lst.read_bytes()


def test_without_a_web_server_every_command_fails_silently(make_setup, tmp_path, wine_env):
    assert reg(wine_env, "query", INETSTP, "/reg:32").returncode != 0, "the prefix has a web server key"
    fields, listed = run_all(make_setup, tmp_path)
    # Index "0", the metabase's "!ERROR!" for both properties, no anonymous user
    # (neither from the command nor from setting 59); the script ran to its end.
    assert fields[:5] == ["0", "!ERROR!", "!ERROR!", "", ""]
    assert listed.strip() == b""


def test_non_integer_site_index_is_a_run_time_error(make_setup, tmp_path):
    out = tmp_path / "after.txt"
    s = make_setup(f'Delete IIS Site: first\nWrite to Text File: "{winpath(out)}", not reached, FALSE\n')
    r = s.run("", close_boxes=True)
    assert r.returncode == 1603
    assert 'Line 1: Parameter 1 of "Delete IIS Site" is not an integer: "first"' in r.stdout, r.stdout
    assert not out.exists()


@pytest.fixture
def iis_seven(wine_env):
    assert DOUBLE.exists(), "build the win32 tree first"
    for name, value in (("MajorVersion", "7"), ("MinorVersion", "5")):
        r = reg(wine_env, "add", INETSTP, "/v", name, "/t", "REG_DWORD", "/d", value, "/f", "/reg:32")
        assert r.returncode == 0, r.stderr
    try:
        yield
    finally:
        reg(wine_env, "delete", INETSTP, "/f", "/reg:32")


def test_iis_seven_calls_the_interface_library(make_setup, tmp_path, wine_env, iis_seven):
    log = tmp_path / "calls.log"
    env = {"TARN_IIS7_LIBRARY": winpath(DOUBLE), "TARN_IISDOUBLE_LOG": winpath(log)}
    fields, listed = run_all(make_setup, tmp_path, env=env)
    idx, prop, miss, anon, s59, support = fields
    assert (idx, prop, miss, anon, s59) == ("4", "value of Path", "", "IUSR_DOUBLE", "IUSR_DOUBLE")
    assert listed.replace(b"\r\n", b"$NEWLINE$").rstrip(b"$NEWLINE$") == b"Default Web Site$NEWLINE$Shop"

    lines = log.read_text(encoding="latin-1").splitlines()
    loads = [l for l in lines if l.startswith("load|")]
    calls = [l for l in lines if not l.startswith("load|")]
    # Loaded (and unloaded) around every single call, from the support folder.
    assert len(loads) == len(calls)
    library = support + "ahadmin_wrapper.dll"
    assert all(l[5:].lower() == library.lower() for l in loads), (loads, library)
    assert calls == [
        "GetIISSiteList|102400",
        "GetIISSiteIndex|Shop",
        # The site-level flag is not passed; the folder name goes as written.
        "GetIISProperty|4|img|Path|102400",
        "GetIISProperty|4||Missing|102400",
        "SetIISProperty|4|img|Path|C:\\new",
        # The index text as written ("next"), flags as bytes, counts as integers.
        "CreateIISSite|Shop|next|10.0.0.1|shop.test|8080|8443|120|1|0|1|0|1|1|50|2",
        # Source, read, write, browsing, logging, indexing; protection 2 with its
        # pool; execute level 1; the MIME map as comma text.
        "CreateIISSiteFolder|img|4|C:\\img|010110|2|1|1|index.htm,default.htm||101|.log=text/plain,.bare|ShopPool",
        "DeleteIISSiteFolder|4|img",
        "DeleteIISSite|4",
        "ControlIISSite|4|2",
        "GetIISAnonUser|102400",
        "GetIISAnonUser|102400",
    ]
    # The engine removed the library it wrote when it ended.
    host_support = subprocess.run(["wine", "winepath", "-u", library], env=wine_env, capture_output=True,
                                  text=True).stdout.strip()
    assert host_support and not os.path.exists(host_support)


def test_iis_seven_library_that_cannot_be_written_is_a_run_time_error(make_setup, tmp_path, iis_seven):
    out = tmp_path / "after.txt"
    s = make_setup(f'Get IIS Site List: LIST\nWrite to Text File: "{winpath(out)}", not reached, FALSE\n')
    env = {"TARN_IIS7_LIBRARY": "C:\\no\\such\\library.dll"}
    r = s.run("", close_boxes=True, env=env)
    assert r.returncode == 1603
    assert "The IIS 7 interface library could not be written" in r.stdout, r.stdout
    assert not out.exists()


CARRIED = r"""
Does File/Folder Exist: BEFORE, "$SUPPORTDIR$ahadmin_wrapper.dll", TRUE
Get IIS Site List: LIST
Get IIS Site Index: "Shop", IDX
Get IIS Property: TRUE, , 1, , name, PROP
IIS Anonymous User: ANON
Does File/Folder Exist: AFTER, "$SUPPORTDIR$ahadmin_wrapper.dll", TRUE
Write to Text File: "@OUT@", "r=$BEFORE$|$AFTER$|$LIST$|$IDX$|$PROP$|$ANON$|$SUPPORTDIR$", FALSE
"""


def test_iis_seven_with_the_carried_library(make_setup, tmp_path, wine_env, iis_seven):
    # The engine's own library, written from its resource on first use. Wine has no
    # IIS 7 administration objects, so each of its functions gives its default.
    out = tmp_path / "out.txt"
    s = make_setup(CARRIED.replace("@OUT@", winpath(out)))
    r = s.run("/S")
    assert r.returncode == 0, r.stdout + r.stderr
    before, after, listed, idx, prop, anon, support = out.read_text(encoding="latin-1").strip()[2:].split("|")
    assert (before, after, listed, idx, prop, anon) == ("FALSE", "TRUE", "", "0", "", "")
    host = subprocess.run(["wine", "winepath", "-u", support + "ahadmin_wrapper.dll"], env=wine_env,
                          capture_output=True, text=True).stdout.strip()
    assert host and not os.path.exists(host)


ASPNET = r"""
Create Virtual Folder: img, "C:\img", FALSE, TRUE, FALSE, FALSE, FALSE, FALSE, "0", "2|tarnv9", FALSE, "", "", TRUE, FALSE, FALSE, "", 4
Create Virtual Folder: , "C:\root", FALSE, TRUE, FALSE, FALSE, FALSE, FALSE, "1", "1|tarnv9", FALSE, "", "", TRUE, FALSE, FALSE, "", " 7 "
Create Virtual Folder: none, "C:\none", FALSE, TRUE, FALSE, FALSE, FALSE, FALSE, "0", "1", FALSE, "", "", TRUE, FALSE, FALSE, "", 4
Create Virtual Folder: zero, "C:\zero", FALSE, TRUE, FALSE, FALSE, FALSE, FALSE, "0", "2|0", FALSE, "", "", TRUE, FALSE, FALSE, "", 4
Write to Text File: "@OUT@", "done", FALSE
"""


def test_asp_net_registration_after_a_created_folder(make_setup, tmp_path, wine_env, iis_seven):
    # The registration tool of a framework folder named "tarnv9", played by argslog.exe.
    framework = os.path.join(wine_env["WINEPREFIX"], "drive_c", "windows", "Microsoft.NET", "Framework")
    made = [p for p in (os.path.dirname(framework), framework) if not os.path.isdir(p)]
    tool_dir = os.path.join(framework, "tarnv9")
    os.makedirs(tool_dir)
    shutil.copy(BUILD / "win32" / "testtools" / "argslog.exe", os.path.join(tool_dir, "aspnet_regiis.exe"))
    log, calls, out = tmp_path / "args.log", tmp_path / "calls.log", tmp_path / "out.txt"
    try:
        s = make_setup(ASPNET.replace("@OUT@", winpath(out)))
        env = {"TARN_IIS7_LIBRARY": winpath(DOUBLE), "TARN_IISDOUBLE_LOG": winpath(calls),
               "TARN_ARGSLOG": winpath(log)}
        r = s.run("/S", env=env)
        assert r.returncode == 0, r.stdout + r.stderr
    finally:
        shutil.rmtree(tool_dir)
        for p in reversed(made):
            os.rmdir(p)
    assert out.exists()
    folder = "C:\\windows\\Microsoft.NET\\Framework\\tarnv9"
    runs = [line.rsplit("|", 1) for line in log.read_text(encoding="latin-1").splitlines()]
    assert [args.split("aspnet_regiis.exe", 1)[1].strip().lstrip('"').strip() for args, _ in runs] == [
        '-s "w3svc/4/Root/img"', '-s "w3svc/7/Root"']
    assert all(cwd.lower().rstrip("\\") == folder.lower() for _, cwd in runs), runs
    # Execute levels 2 and 1 reach the library; no version or "0" runs no tool.
    folders = [l.split("|")[:2] + l.split("|")[5:7] for l in calls.read_text(encoding="latin-1").splitlines()
               if l.startswith("CreateIISSiteFolder|")]
    assert folders == [["CreateIISSiteFolder", "img", "0", "2"], ["CreateIISSiteFolder", "", "1", "1"],
                       ["CreateIISSiteFolder", "none", "0", "1"], ["CreateIISSiteFolder", "zero", "0", "2"]]
