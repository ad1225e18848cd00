"""The .NET tool commands through packed setups under Wine. Wine has no .NET here
(mscoree is disabled), so stand-ins of the framework tools (testtools/dotnettool.exe
copied as ngen, installutil, regasm and gacutil) are put into the prefix's 2.0 and
1.1 framework folders for each test and taken away again; each logs the folder it
ran in and its command line, and exits with the code the test gives it."""
import os
import shutil
import subprocess
import textwrap

import pytest

from conftest import BUILD, package_wxs, winpath

DOUBLE = BUILD / "win32" / "testtools" / "dotnettool.exe"
NET20 = "v2.0.50727"
NET11 = "v1.1.4322"
TOOLS = ["ngen.exe", "installutil.exe", "regasm.exe", "gacutil.exe"]


class Framework:
    """The stand-in tools in the prefix's framework folders."""

    def __init__(self, env):
        self.windows = os.path.join(env["WINEPREFIX"], "drive_c", "windows")
        self.created = []  # files and folders this test made, removed in reverse order

    def folder(self, version):
        return os.path.join(self.windows, "Microsoft.NET", "Framework", version)

    def _make_dirs(self, path):
        missing = []
        while not os.path.isdir(path):
            missing.append(path)
            path = os.path.dirname(path)
        for p in reversed(missing):
            os.mkdir(p)
            self.created.append(p)

    def add_file(self, path, content=b""):
        assert not os.path.exists(path), f"{path} exists already in the prefix"
        self._make_dirs(os.path.dirname(path))
        with open(path, "wb") as f:
            f.write(content)
        self.created.append(path)

    def install(self, version, tool, code=0):
        path = os.path.join(self.folder(version), tool)
        self._make_dirs(self.folder(version))
        assert not os.path.exists(path), f"{path} exists already in the prefix"
        shutil.copyfile(DOUBLE, path)
        self.created += [path, path + ".log", path + ".code"]
        with open(path + ".code", "w") as f:
            f.write(str(code))

    def log(self, version, tool):
        """The runs of one stand-in: (folder, command line) pairs."""
        path = os.path.join(self.folder(version), tool + ".log")
        if not os.path.exists(path):
            return []
        with open(path, encoding="latin-1") as f:
            return [tuple(line.rstrip("\n").split("|", 1)) for line in f]

    def remove(self):
        for p in reversed(self.created):
            if os.path.isdir(p):
                os.rmdir(p)
            elif os.path.exists(p):
                os.remove(p)


@pytest.fixture
def framework(wine_env):
    f = Framework(wine_env)
    yield f
    f.remove()


def run_setup(make_setup, script, package=True, **subst):
    for k, v in subst.items():
        script = script.replace(f"@{k}@", v)
    s = make_setup(textwrap.dedent(script), package=package)
    r = s.run("/S")
    assert r.returncode == 0, r.stdout + r.stderr
    return s


# Each row: the script line (@DIR@ is a folder of the test), the exit codes of the
# 2.0 and 1.1 stand-ins (None: no 2.0 tool at all), and the command lines expected
# from the 2.0 and the 1.1 tool.
LIB = r'"@DIR@\my lib.dll"'
CASES = [
    ("ngen.exe", r'Generate Native Images: "@DIR@\my lib.dll"', 0, 0, ['install ' + LIB], []),
    ("ngen.exe", r'Generate Native Images: "@DIR@\my lib.dll|FALSE"', 1, 0, ['uninstall ' + LIB],
     ['/delete ' + LIB]),
    ("ngen.exe", r'Generate Native Images: "@DIR@\my lib.dll|TRUE"', None, 0, [], [' ' + LIB]),
    ("installutil.exe", r'Run .NET Installer Class: "@DIR@\my lib.dll", TRUE', 3, 0, [' ' + LIB], [' ' + LIB]),
    ("installutil.exe", r'Run .NET Installer Class: "@DIR@\my lib.dll", FALSE', 0, 0, ['/u ' + LIB], []),
    ("regasm.exe", r'Register Assembly: "@DIR@\my lib.dll"', 0, 0, ['/tlb ' + LIB + ' /silent'], []),
    ("regasm.exe", r'Register Assembly: "@DIR@\my lib.dll|FALSE"', 2, 5, ['/tlb /unregister ' + LIB + ' /silent'],
     ['/tlb /unregister ' + LIB + ' /silent']),
]


@pytest.mark.parametrize("tool,line,code20,code11,runs20,runs11", CASES)
def test_framework_tools_and_their_fallback(make_setup, framework, tmp_path, tool, line, code20, code11, runs20,
                                            runs11):
    lib_dir = tmp_path / "lib dir"
    lib_dir.mkdir()
    (lib_dir / "my lib.dll").write_bytes(b"MZ")
    if code20 is not None:
        framework.install(NET20, tool, code20)
    framework.install(NET11, tool, code11)
    d = winpath(lib_dir)
    run_setup(make_setup, line + "\n", DIR=d)
    # The stand-in cannot tell the blank after its name from a leading blank of its
    # parameters (the unit tests hold the exact texts).
    expand = lambda runs: [r.replace("@DIR@", d).lstrip() for r in runs]
    got20 = framework.log(NET20, tool)
    got11 = framework.log(NET11, tool)
    assert [c for _, c in got20] == expand(runs20)
    assert [c for _, c in got11] == expand(runs11)
    # Every tool runs in the folder of the assembly.
    assert all(folder.rstrip("\\").lower() == d.lower() for folder, _ in got20 + got11)


def test_register_assembly_finds_a_display_name_in_the_cache(make_setup, framework):
    token = "0123456789abcdef"
    rel = os.path.join("assembly", "GAC_MSIL", "CacheLib", f"1.2.3.4__{token}", "CacheLib.dll")
    framework.add_file(os.path.join(framework.windows, rel), b"MZ")
    framework.install(NET20, "regasm.exe", 0)
    framework.install(NET11, "regasm.exe", 0)
    name = f"CacheLib, Version=1.2.3.4, Culture=neutral, PublicKeyToken={token}, processorArchitecture=MSIL"
    # The architecture part after the token does not spoil the lookup; an unknown name stays as it is.
    run_setup(make_setup, f'Register Assembly: "{name}"\nRegister Assembly: "Other, Version=1.0.0.0|FALSE"\n')
    runs = [c for _, c in framework.log(NET20, "regasm.exe")]
    assert runs == ['/tlb "C:\\windows\\' + rel.replace("/", "\\") + '" /silent',
                    '/tlb /unregister "Other, Version=1.0.0.0" /silent']
    assert framework.log(NET11, "regasm.exe") == []


MSI_ASSEMBLY = "Component_\tFeature_\tFile_Manifest\tFile_Application\tAttributes\r\n" \
               "s72\ts38\tS72\tS72\tI2\r\nMsiAssembly\tComponent_\r\n"
MSI_ASSEMBLY_NAME = "Component_\tName\tValue\r\ns72\ts255\ts255\r\nMsiAssemblyName\tComponent_\tName\r\n"


def assembly_package(tmp_path, rows):
    """A package with the given assemblies: (component, name, version or None)."""
    folder = tmp_path / "pkg"
    folder.mkdir()
    (folder / "a.txt").write_text("a\n")
    (folder / "a.wxs").write_text(package_wxs("{5B0C2A7E-1D3F-4C5B-9E8A-7F6D5C4B3A21}", "Assembly Product", "a.txt"))
    subprocess.run(["wixl", "-o", "a.msi", "a.wxs"], cwd=folder, check=True, capture_output=True)
    assembly = MSI_ASSEMBLY + "".join(f"{c}\tMain\t\t\t0\r\n" for c, _, _ in rows)
    names = MSI_ASSEMBLY_NAME
    for c, n, v in rows:
        names += f"{c}\tName\t{n}\r\n" + (f"{c}\tVersion\t{v}\r\n" if v else "")
    (folder / "MsiAssembly.idt").write_text(assembly, newline="")
    (folder / "MsiAssemblyName.idt").write_text(names, newline="")
    if rows:
        for idt in ("MsiAssembly.idt", "MsiAssemblyName.idt"):
            subprocess.run(["msibuild", "a.msi", "-i", idt], cwd=folder, check=True, capture_output=True)
    return folder / "a.msi"


REMOVE_SCRIPT = r"""
Remove Assemblies
Does File/Folder Exist: T, "$SUPPORTDIR$\mgac.exe", TRUE
Does File/Folder Exist: C, "$SUPPORTDIR$\mgac.exe.config", TRUE
Write to Text File: "@OUT@", "t=$T$|c=$C$", FALSE
Read from Text File: "#READALL\$SUPPORTDIR$\mgac.exe.config", CFG, E
Write to Text File: "@CFG@", "$CFG$", FALSE
"""


@pytest.mark.parametrize("rows,expected", [
    # Wine has no assembly cache with these assemblies: the carried tool reports the
    # failure and the 1.1 utility runs for each assembly, the display name quoted.
    ([("LIBA", "Lib A", "1.0.0.0"), ("LIBB", "LibB", "2.1.0.0")],
     ['/u "Lib A,Version=1.0.0.0"', '/u "LibB,Version=2.1.0.0"']),
    ([("LIBA", "Lib A", "1.0.0.0"), ("LIBB", "LibB", None)], []),  # a Version row missing: nothing runs
    ([], []),  # no assemblies
])
def test_remove_assemblies(make_setup, framework, tmp_path, rows, expected):
    framework.install(NET11, "gacutil.exe", 0)
    out = tmp_path / "out.txt"
    package = assembly_package(tmp_path, rows)
    cfg = tmp_path / "cfg.txt"
    run_setup(make_setup, REMOVE_SCRIPT, package=str(package), OUT=winpath(out), CFG=winpath(cfg))
    # The carried tool and its configuration were written to the support folder.
    assert out.read_text().strip() == "t=TRUE|c=TRUE"
    assert '<requiredRuntime safemode="true" imageVersion="v2.0.50727" version="v2.0.50727" />' in cfg.read_text()
    runs = framework.log(NET11, "gacutil.exe")
    assert [c for _, c in runs] == expected
    # The fallback utility runs in its own folder.
    assert all(f.lower().endswith("\\microsoft.net\\framework\\v1.1.4322") for f, _ in runs)


def test_remove_assemblies_ends_with_an_error_when_the_tool_cannot_be_written(make_setup, framework, tmp_path):
    framework.install(NET11, "gacutil.exe", 0)
    out = tmp_path / "after.txt"
    missing = winpath(tmp_path / "no such folder")
    s = make_setup(f'Set Variable: SUPPORTDIR, {missing}\\\nRemove Assemblies\n'
                   f'Write to Text File: "{winpath(out)}", not reached, FALSE\n')
    r = s.run("", close_boxes=True)
    assert r.returncode == 1603
    assert f"Line 2: Cannot write {missing}\\mgac.exe" in r.stdout, r.stdout
    assert not out.exists()
    assert framework.log(NET11, "gacutil.exe") == []
