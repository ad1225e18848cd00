"""End-to-end harness: setups built with the project's packer, run under Wine.

Every test gets its own temporary folder for the project, the setup folder and the
engine's temporary folder (TEMP/TMP are passed to the engine through tarnrun,
because Wine overrides them from its registry). The Wine prefix is the shared one
of this build tree (scripts/wine-env).
"""
import os
import subprocess
import textwrap
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
BUILD = ROOT / "build"
PACK = BUILD / "native" / "tools" / "pack" / "pack"
DUMP = BUILD / "native" / "tools" / "dump" / "dump"
TARNRUN = BUILD / "win32" / "testtools" / "tarnrun.exe"


def winpath(p):
    """The Windows form of a host path (Wine maps / to Z:)."""
    return "Z:" + str(p).replace("/", "\\")


def read_trace(path):
    """Trace log text (UTF-16LE without byte order mark)."""
    data = Path(path).read_bytes()
    assert not data.startswith(b"\xff\xfe"), "the trace log must not start with a byte order mark"
    return data.decode("utf-16-le")


@pytest.fixture(scope="session")
def wine_env():
    env = os.environ.copy()
    env["TARN_ROOT"] = str(ROOT)
    subprocess.run(["bash", "-c", "source scripts/wine-env && tarn_wine_boot"], cwd=ROOT, env=env, check=True)
    env["WINEPREFIX"] = env.get("TARN_WINEPREFIX", str(BUILD / "wineprefix"))
    env["WINEDEBUG"] = "-all"
    env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
    return env


class Setup:
    """A packed setup folder and ways to run it."""

    def __init__(self, folder, env, temp, exe="setup.exe"):
        self.folder = Path(folder)
        self.exe = self.folder / exe
        self.env = env
        self.temp = Path(temp)

    def run(self, args="", timeout=120, close_boxes=False, parallel=None, env=None, temp=None):
        """Runs the setup with a raw argument text; returns the CompletedProcess."""
        temp = Path(temp or self.temp)
        temp.mkdir(parents=True, exist_ok=True)
        cmd = ["wine", str(TARNRUN), f"TEMP={winpath(temp)}", f"TMP={winpath(temp)}"]
        if close_boxes:
            cmd.append("--close-boxes")
        if parallel:
            cmd += ["--parallel", str(parallel)]
        e = dict(self.env)
        e.update(env or {})
        e["TARNRUN_CMDLINE"] = f'"{winpath(self.exe)}"' + (" " + args if args else "")
        r = subprocess.run(cmd, env=e, capture_output=True, text=True, timeout=timeout)
        # Wine passes only 8 bits of an exit code to the host; tarnrun prints all 32.
        lines = r.stdout.splitlines()
        if lines and lines[-1].startswith("EXIT: "):
            r.returncode = int(lines[-1][6:])
            r.stdout = "\n".join(lines[:-1]) + "\n"
        return r


DEFAULT_HEADER = """\
[setup]
product: {6D1A2F4E-3B5C-4E21-9A7D-1C2B3A4D5E6F}
revision: {0E9B8C7D-6F5A-4B3C-2D1E-0F9A8B7C6D5E}
title: Test Product
company: Test Company
version: 1.0
output: setup
"""


@pytest.fixture
def make_setup(tmp_path, wine_env):
    """make_setup(script, header=..., files={relpath: text|bytes}, package=True, support={...})

    Writes a project with the given [script] lines, packs it and returns a Setup.
    A dummy package file stands in for the .msi unless `package` names a real one
    (or is False: no package line; pack then needs a `patch:` line in `extra`).
    """
    counter = [0]

    def make(script="", header=DEFAULT_HEADER, files=None, package=True, support=None, extra="", output="setup",
             pack_args=(), expect_pack_error=None):
        counter[0] += 1
        proj = tmp_path / f"project{counter[0]}"
        proj.mkdir()
        text = textwrap.dedent(header)
        if output != "setup":
            text = text.replace("output: setup", f"output: {output}")
        if package is True:
            (proj / "dummy.msi").write_bytes(b"not a real package, only copied by the engine")
            text += "package: dummy.msi\n"
        elif package:
            text += f"package: {package}\n"
        sup = proj / "support"
        sup.mkdir()
        for rel, content in (support or {"readme.txt": "support file\n"}).items():
            p = sup / rel
            p.parent.mkdir(parents=True, exist_ok=True)
            p.write_bytes(content if isinstance(content, bytes) else content.encode())
        text += "support: support\n" + textwrap.dedent(extra)
        for rel, content in (files or {}).items():
            p = proj / rel
            p.parent.mkdir(parents=True, exist_ok=True)
            p.write_bytes(content if isinstance(content, bytes) else content.encode())
        text += "\n[script]\n" + textwrap.dedent(script)
        (proj / "setup.tws").write_text(text)
        out = tmp_path / f"setup{counter[0]}"
        r = subprocess.run([str(PACK), str(proj / "setup.tws"), str(out), *pack_args], capture_output=True, text=True)
        if expect_pack_error is not None:
            assert r.returncode != 0
            assert expect_pack_error in r.stderr, r.stderr
            return None
        assert r.returncode == 0, r.stderr
        return Setup(out, wine_env, tmp_path / f"temp{counter[0]}", exe=f"{output}.exe")

    return make
