"""Ends that involve the machine: media removed while the setup runs (a CD drive
mapped in the prefix), and a real restart request in a throwaway prefix."""
import os
import shutil
import subprocess
import time
from pathlib import Path

import pytest

from conftest import BUILD, ROOT, TARNRUN, read_trace, winpath

# Waits (re-reading a file) until the test writes "go" into it.
WAIT_FOR_GO = """\
Write to Text File: $STARTED$, started, FALSE
Label: WAIT
Read from Text File: $GO$, LINE, EOF
If: LINE, 0, go, TRUE
  GoTo Label: WAIT
End
Terminate with Exit Code: 42
"""


def wine_reg(env, *args):
    return subprocess.run(["wine", "reg", *args], env=env, capture_output=True, text=True)


def test_media_removed_while_running_ends_after_removing_the_support_folder(make_setup, wine_env, tmp_path):
    s = make_setup(WAIT_FOR_GO)
    prefix = Path(wine_env["WINEPREFIX"])
    disc = tmp_path / "disc"
    (disc / "setup").mkdir(parents=True)
    for f in s.folder.iterdir():
        shutil.copy(f, disc / "setup" / f.name)
    link = prefix / "dosdevices" / "r:"
    if link.is_symlink() or link.exists():
        link.unlink()
    link.symlink_to(disc)
    wine_reg(wine_env, "add", r"HKLM\Software\Wine\Drives", "/v", "r:", "/d", "cdrom", "/f", "/reg:64")
    subprocess.run(["wineserver", "-k"], env=wine_env)
    try:
        started, go, log = tmp_path / "started.txt", tmp_path / "go.txt", tmp_path / "eject.log"
        temp = tmp_path / "enginetemp"
        temp.mkdir()
        env = dict(wine_env)
        env["TARNRUN_CMDLINE"] = (f'"R:\\setup\\setup.exe" /S STARTED={winpath(started)} GO={winpath(go)} '
                                  f'/l={winpath(log)}')
        p = subprocess.Popen(["wine", str(TARNRUN), f"TEMP={winpath(temp)}", f"TMP={winpath(temp)}"], env=env,
                             stdout=subprocess.PIPE, text=True)
        deadline = time.time() + 60
        while not started.exists() and time.time() < deadline:
            time.sleep(0.2)
        assert started.exists(), "the setup did not start"
        assert len(list(temp.iterdir())) == 1          # its support folder
        shutil.move(str(disc / "setup"), str(tmp_path / "ejected"))  # the disc is taken out
        go.write_text("go\r\n")
        out, _ = p.communicate(timeout=60)
        assert out.strip().splitlines()[-1] == "EXIT: 42"
        tags = read_trace(log).split("\r\n")
        assert tags[-9:-1] == ["  </RunScript>", "  <Free>", "  </Free>", "  <CachedSupportDir>",
                               "  </CachedSupportDir>", "  <RemovableMediaPrematureEject>",
                               "  </RemovableMediaPrematureEject>", "</Tarnwickdale>"]
        assert list(temp.iterdir()) == []
    finally:
        link.unlink()
        wine_reg(wine_env, "delete", r"HKLM\Software\Wine\Drives", "/v", "r:", "/f", "/reg:64")
        subprocess.run(["wineserver", "-k"], env=wine_env)


RESUME = """\
Read from Text File: $PHASEFILE$, PHASE, EOF
If: PHASE, 0, resumed-once, FALSE
  Write to Text File: $OUT$, "resumed with $CMDLINE$", FALSE
  Terminate with Exit Code: 0
End
Write to Text File: $PHASEFILE$, resumed-once, FALSE
Reboot and Resume
"""


@pytest.mark.skipif(os.environ.get("TARN_SKIP_RESTART_TEST") == "1", reason="TARN_SKIP_RESTART_TEST=1")
def test_real_restart_resumes_the_setup_once(make_setup, tmp_path):
    """The restart request really happens, in a prefix of its own: Wine runs the Run
    entry at once, and the resumed setup starts and deletes its entry."""
    s = make_setup(RESUME)
    prefix = tmp_path / "throwaway-prefix"
    env = os.environ.copy()
    env.update(WINEPREFIX=str(prefix), WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    subprocess.run(["wineboot", "-i"], env=env, capture_output=True, timeout=300)
    subprocess.run(["wineserver", "-w"], env=env, timeout=300)
    try:
        out, phase = tmp_path / "out.txt", tmp_path / "phase.txt"
        env["TARNRUN_CMDLINE"] = f'"{winpath(s.exe)}" /S PHASEFILE={winpath(phase)} OUT={winpath(out)}'
        temp = tmp_path / "t"
        temp.mkdir()
        subprocess.run(["wine", str(TARNRUN), f"TEMP={winpath(temp)}", f"TMP={winpath(temp)}"], env=env,
                       capture_output=True, text=True, timeout=120)
        deadline = time.time() + 90
        while not out.exists() and time.time() < deadline:
            time.sleep(0.5)
        assert out.exists(), "the resumed setup did not run"
        assert out.read_text().strip().startswith("resumed with /S PHASEFILE=")
        time.sleep(2)
        for root in (r"HKLM", r"HKCU"):
            q = subprocess.run(["wine", "reg", "query", root + r"\Software\Microsoft\Windows\CurrentVersion\Run",
                                "/v", "6D1A2F4E"], env=env, capture_output=True, text=True)
            assert q.returncode != 0, q.stdout
    finally:
        subprocess.run(["wineserver", "-k"], env=env)
        shutil.rmtree(prefix, ignore_errors=True)
