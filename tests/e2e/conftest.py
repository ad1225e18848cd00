"""End-to-end harness: setups built with the project's packer, run under Wine.

Every test gets its own temporary folder for the project, the setup folder and the
engine's temporary folder (TEMP/TMP are passed to the engine through tarnrun,
because Wine overrides them from its registry). The Wine prefix is the shared one
of this build tree (scripts/wine-env).
"""
import os
import subprocess
import textwrap
import threading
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
    """The Wine environment of this test process. When the tests run in parallel
    (pytest -n), every worker but the first has a prefix of its own beside the
    shared one: workers then never see each other's registry, installed products,
    engine caches or windows."""
    env = os.environ.copy()
    env["TARN_ROOT"] = str(ROOT)
    worker = os.environ.get("PYTEST_XDIST_WORKER", "gw0")
    own = worker != "gw0" and "TARN_WINEPREFIX" not in env
    if own:
        env["TARN_WINEPREFIX"] = str(BUILD / f"wineprefix-{worker}")
    subprocess.run(["bash", "-c", "source scripts/wine-env && tarn_wine_boot"], cwd=ROOT, env=env, check=True)
    env["WINEPREFIX"] = env.get("TARN_WINEPREFIX", str(BUILD / "wineprefix"))
    env["WINEDEBUG"] = "-all"
    env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
    yield env
    if own:
        subprocess.run(["wineserver", "-k"], env=env, capture_output=True)


class Running:
    """A Windows program started through tarnrun without waiting for it, so a test can
    drive its windows meanwhile. `pid` is its Windows process id (tarnrun --pid prints
    it), which limits the window driver to its windows; `wait` gives the
    CompletedProcess as Setup.run does."""

    def __init__(self, cmdline, env, temp, close_boxes=False):
        temp = Path(temp)
        temp.mkdir(parents=True, exist_ok=True)
        self.args = ["wine", str(TARNRUN), f"TEMP={winpath(temp)}", f"TMP={winpath(temp)}", "--pid"]
        if close_boxes:
            self.args.append("--close-boxes")
        e = dict(env)
        e["TARNRUN_CMDLINE"] = cmdline
        self.env = e
        self.proc = subprocess.Popen(self.args, env=e, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self._out, self._err = [], []
        self._pid = None
        self._started = threading.Event()
        self._readers = [threading.Thread(target=self._read_out, daemon=True),
                         threading.Thread(target=lambda: self._err.extend(self.proc.stderr), daemon=True)]
        for t in self._readers:
            t.start()

    def _read_out(self):
        for line in self.proc.stdout:
            if self._pid is None and line.startswith("PID: "):
                self._pid = int(line[5:])
                self._started.set()
            else:
                self._out.append(line)
        self._started.set()

    @property
    def pid(self):
        """The started program's Windows process id (waits until tarnrun has started it)."""
        self._started.wait(60)
        if self._pid is None:
            raise RuntimeError("tarnrun did not start the program: " + "".join(self._out + self._err))
        return self._pid

    def wait(self, timeout=120):
        try:
            self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.stop()
            raise
        for t in self._readers:
            t.join(10)
        r = subprocess.CompletedProcess(self.args, self.proc.returncode, "".join(self._out), "".join(self._err))
        lines = r.stdout.splitlines()
        if lines and lines[-1].startswith("EXIT: "):
            r.returncode = int(lines[-1][6:])
            r.stdout = "\n".join(lines[:-1]) + "\n"
        return r

    def stop(self):
        """Ends the program (inside the prefix: by its process id) and tarnrun."""
        if self.proc.poll() is None:
            if self._pid is not None:
                subprocess.run(["wine", "taskkill", "/F", "/PID", str(self._pid)], env=self.env,
                               capture_output=True, timeout=60)
            try:
                self.proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Setup:
    """A packed setup folder and ways to run it."""

    def __init__(self, folder, env, temp, exe="setup.exe", base_args=""):
        self.folder = Path(folder)
        self.exe = self.folder / exe
        self.env = env
        self.temp = Path(temp)
        self.started = []
        self.base_args = base_args  # put in front of every run's arguments

    def _cmdline(self, args):
        args = " ".join(a for a in (self.base_args, args) if a)
        return f'"{winpath(self.exe)}"' + (" " + args if args else "")

    def start(self, args="", close_boxes=False, env=None, temp=None):
        """Starts the setup with a raw argument text and returns at once: a Running whose
        wait(timeout) gives the CompletedProcess exactly as run() would."""
        e = dict(self.env)
        e.update(env or {})
        r = Running(self._cmdline(args), e, temp or self.temp, close_boxes=close_boxes)
        self.started.append(r)
        return r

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
        e["TARNRUN_CMDLINE"] = self._cmdline(args)
        r = subprocess.run(cmd, env=e, capture_output=True, text=True, timeout=timeout)
        # Wine passes only 8 bits of an exit code to the host; tarnrun prints all 32.
        lines = r.stdout.splitlines()
        if lines and lines[-1].startswith("EXIT: "):
            r.returncode = int(lines[-1][6:])
            r.stdout = "\n".join(lines[:-1]) + "\n"
        return r


def package_wxs(product, name, file, extra_component="", extra_product="", upgrade=None, components=()):
    """WiX source of a one-file test package: `file` installed into
    Program Files\\Tarnwickdale <name>, with `extra_component` inside its component,
    `extra_product` inside the product (sequences, custom actions) and `components`,
    (id, content) pairs, as further components of the same folder and feature."""
    import uuid
    guid = lambda tag: "{%s}" % str(uuid.uuid5(uuid.NAMESPACE_URL, f"tarn:{product}:{tag}")).upper()
    key = file.split(".")[0].upper()
    more = "".join(f"""
          <Component Id="{cid}" Guid="{guid(cid)}">{content}
          </Component>""" for cid, content in components)
    refs = "".join(f'<ComponentRef Id="{cid}" />' for cid, _ in components)
    return f"""<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{product}" Name="{name}" Language="1033" Version="1.0.0"
           Manufacturer="Test Company" UpgradeCode="{upgrade or guid('upgrade')}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine" />
    <Media Id="1" Cabinet="{key.lower()}.cab" EmbedCab="yes" />
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Directory Id="INSTALLDIR" Name="Tarnwickdale {name}">
          <Component Id="{key}" Guid="{guid('component')}">
            <File Id="{key}" Source="{file}" KeyPath="yes" />{extra_component}
          </Component>{more}
        </Directory>
      </Directory>
    </Directory>{extra_product}
    <Feature Id="Main" Level="1"><ComponentRef Id="{key}" />{refs}</Feature>
  </Product>
</Wix>
"""


EXAMPLE_PRODUCT = "{6D1A2F4E-3B5C-4E21-9A7D-1C2B3A4D5E6F}"


def product_installed(env, code):
    """Whether Windows Installer has the product registered (its own uninstall entry)."""
    key = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + code
    r = subprocess.run(["wine", "reg", "query", key, "/reg:32"], env=env, capture_output=True)
    return r.returncode == 0


def remove_product(env, code):
    """Removes a product a test installed without going through the engine: Windows
    Installer removes it, and the engine's registration of its cache goes too."""
    subprocess.run(["wine", "msiexec", "/x", code, "/qn"], env=env, capture_output=True)
    key = "HKLM\\Software\\Corvalotte\\Tarnwickdale\\Ident.Cache\\" + code
    subprocess.run(["wine", "reg", "delete", key, "/f", "/reg:32"], env=env, capture_output=True)


@pytest.fixture
def example(tmp_path, wine_env):
    """The example product's setup (examples/hello), packed into the test's folder, its
    engine cache in the test's folder (OVERRIDECACHE). A product a test installed is
    removed again through the setup itself, so the shared prefix keeps nothing (the
    default header of make_setup shares its product code)."""
    subprocess.run([str(PACK), str(ROOT / "examples" / "hello" / "hello.tws"), str(tmp_path / "setup")], check=True,
                   capture_output=True)
    (tmp_path / "temp").mkdir()
    cache = tmp_path / "cache"
    s = Setup(tmp_path / "setup", wine_env, tmp_path / "temp", base_args=f"OVERRIDECACHE={winpath(cache)}")
    s.cache = cache
    yield s
    for r in s.started:
        r.stop()
    if product_installed(wine_env, EXAMPLE_PRODUCT):
        s.run("/S REMOVE=TRUE", timeout=300)
    if product_installed(wine_env, EXAMPLE_PRODUCT):
        remove_product(wine_env, EXAMPLE_PRODUCT)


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
    setups = []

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
        setup = Setup(out, wine_env, tmp_path / f"temp{counter[0]}", exe=f"{output}.exe")
        setups.append(setup)
        return setup

    yield make
    # A setup a test started and left running would keep its windows on the desktop.
    for setup in setups:
        for running in setup.started:
            running.stop()


@pytest.fixture(scope="session")
def driver(wine_env):
    """The window driver (tests/e2e/driver.py), started on first use, stopped at the end."""
    from driver import LazyDriver

    d = LazyDriver(wine_env)
    yield d
    d.stop()
