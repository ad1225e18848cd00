"""The authoring tools refuse what the engine could not use: pack, dump and formc run
natively against a stand-in engine image (no Wine, no Windows build tree)."""
import struct
import subprocess

import pytest

from conftest import BUILD, DUMP, PACK

FORMC = BUILD / "native" / "tools" / "formc" / "formc"
HEADER = "[setup]\ntitle: Authoring\n"
GUID = "{6D1A2F4E-3B5C-4E21-9A7D-1C2B3A4D5E6F}"
NODE_LIMIT = 500000  # kMaxDesignNodes of src/dialogs/DesignStream.h


def bare_engine():
    """The smallest image pack takes for an engine: MZ header, PE signature, no sections."""
    image = bytearray(0x40)
    image[0:2] = b"MZ"
    struct.pack_into("<I", image, 0x3C, 0x40)
    return bytes(image) + b"PE\0\0" + bytes(20)


def design_stream(values):
    """A bare "TPF0" design: TForm F with a property A holding a list of `values` Int8 values."""
    return (b"TPF0\x05TForm\x01F\x01A\x01" + b"\x02\x01" * values + b"\x00" + b"\x00" + b"\x00")


class Tools:
    def __init__(self, tmp_path):
        self.tmp = tmp_path
        self.project = tmp_path / "project"
        self.project.mkdir()
        self.engine = tmp_path / "engine.exe"
        self.engine.write_bytes(bare_engine())
        self.oru = tmp_path / "oru.lib"
        self.oru.write_bytes(b"archive library")

    def files(self, files):
        for rel, content in files.items():
            p = self.project / rel
            p.parent.mkdir(parents=True, exist_ok=True)
            if content is None:
                p.mkdir(exist_ok=True)
            else:
                p.write_bytes(content if isinstance(content, bytes) else content.encode())

    def run(self, tool, *args):
        r = subprocess.run([str(tool), *map(str, args)], capture_output=True, text=True, cwd=self.project)
        assert r.returncode >= 0, f"{tool.name} crashed: {r.stderr}"
        assert "terminate called" not in r.stderr, r.stderr
        return r

    def pack(self, text, files=None, out="out", args=()):
        self.files({"setup.tws": text, **(files or {})})
        return self.run(PACK, self.project / "setup.tws", out, "--engine", self.engine, "--oru", self.oru, *args)


@pytest.fixture
def tools(tmp_path):
    return Tools(tmp_path)


PACKAGE = "package: p.msi\n"
PACKAGE_FILE = {"p.msi": b"package"}

# (case, project text, files, message part); script lines of HEADER + PACKAGE + "[script]\n" start at line 5;
# @TMP@ stands for the test's temporary folder.
REFUSED = [
    # 11: line ids are GUIDs; no parameter equals a line id (explicit or generated)
    ("id not a GUID", PACKAGE + "[script]\nComment: a ; id=abc\n", {}, "line 5: line id ABC is not a GUID"),
    ("id without braces", PACKAGE + f"[script]\nComment: a ; id={GUID[1:-1]}\n", {}, "line 5: line id"),
    ("parameter equals an id", PACKAGE + f"[script]\nComment: a ; id={GUID}\nSet Variable: X, {GUID.lower()}\n",
     {}, "line 6: parameter"),
    ("parameter equals a later id", PACKAGE + f"[script]\nSet Variable: X, \"{GUID}\"\nEnd ; id={GUID}\n",
     {}, "equals the id of the script line at line 6"),
    # 12: a line with fewer parameters than its command needs would read the next line's id
    ("missing parameter", PACKAGE + "[script]\nSet Variable: A\nComment: b\n", {},
     'line 5: "Set Variable" needs 2 parameters, this line gives 1'),
    ("missing parameters of a package-bound line", PACKAGE + "[script]\nComment: a\nInstall Files: files, *.*\n",
     {}, 'line 6: "Install Files" needs 3 parameters, this line gives 2'),
    ("no parameter group", PACKAGE + "[script]\nGoTo Label\nLabel: x\n", {}, '"GoTo Label" needs 1 parameter,'),
    # 13: designs the engine's reader refuses, from text and as .dfm
    ("infinite float", PACKAGE + "form: F.txt\n[script]\nComment: a\n",
     {"F.txt": "object F: TForm\n  A = 1e999999\nend\n"}, "number out of range: 1e999999"),
    ("too many nodes in a text form", PACKAGE + "form: F.txt\n[script]\nComment: a\n",
     {"F.txt": "object F: TForm\n  A = (" + "1 " * NODE_LIMIT + ")\nend\n"}, f"more than {NODE_LIMIT}"),
    ("too many nodes in a .dfm", PACKAGE + "form: F.dfm\n[script]\nComment: a\n",
     {"F.dfm": design_stream(NODE_LIMIT)}, f"more than {NODE_LIMIT}"),
    # 14: output is a plain file name
    *[(f"output {name}", f"output: {name}\n" + PACKAGE, {}, "line 3: 'output' must be a plain file name")
      for name in ["../../x", "@TMP@/x", "sub\\x", '""', ".", "..", "a:b", "a*b", "CON"]],
    # 15: a copy source holding the output folder
    ("copy of the project into its out folder", PACKAGE + "copy: .\n", {}, "line 4: copy source \".\" contains"),
    ("copy of the project by another path", PACKAGE + "copy: ../project\n", {}, "contains the output folder"),
    # 17: no package and no patch
    ("empty project", "", {}, "no installer package ('package:') and no patch ('patch:')"),
    ("project without package", "[script]\nComment: a\n", {}, "exit code 16"),
]


@pytest.mark.parametrize("case,text,files,message", REFUSED, ids=[c[0] for c in REFUSED])
def test_pack_refuses_what_the_engine_cannot_use(tools, case, text, files, message):
    r = tools.pack(HEADER + text.replace("@TMP@", str(tools.tmp)), {**PACKAGE_FILE, **files})
    assert r.returncode == 1, (case, r.stderr)
    assert message in r.stderr, r.stderr
    # Refusals come before anything is written.
    assert not (tools.project / "out").exists()
    assert sorted(p.name for p in tools.tmp.iterdir()) == ["engine.exe", "oru.lib", "project"]


def test_copy_source_equal_to_outdir_or_linked_to_it_is_refused(tools):
    r = tools.pack(HEADER + PACKAGE + "copy: .\n", PACKAGE_FILE, out=".")
    assert r.returncode == 1 and 'copy source "." is the output folder' in r.stderr, r.stderr
    (tools.project / "alias").symlink_to(tools.project)
    r = tools.pack(HEADER + PACKAGE + "copy: alias\n", PACKAGE_FILE)
    assert r.returncode == 1 and 'line 4: copy source "alias" contains' in r.stderr, r.stderr
    assert not (tools.project / "out").exists()


def test_what_the_engine_can_use_still_packs(tools):
    r = tools.pack(HEADER + "output: my.exe-setup\npatch: fix.msp\ncopy: data\nform: F.txt\n"
                   "plugin: Get System Settings\n"
                   f"[script]\nComment: a ; id={GUID.lower()}\nComment: \"see {GUID}\"\n"
                   # a disabled line and a plug-in's command of a catalogued name are not counted
                   "Set Variable: A ; disabled\nGet System Settings: RESULT\nSet Variable: B, \"\"\n",
                   {"fix.msp": b"patch", "data/a.txt": "a", "F.txt": "object F: TForm\n  A = 1e308\nend\n"})
    assert r.returncode == 0, r.stderr
    out = tools.project / "out"
    assert sorted(p.name for p in out.iterdir()) == [
        "data", "my.exe-setup.exe", "my.exe-setup.msp", "my.exe-setup.res", "oru.lib"]
    assert (out / "data" / "a.txt").read_text() == "a"
    dumped = tools.run(DUMP, out / "my.exe-setup.exe")
    assert dumped.returncode == 0 and f"id={GUID}" in dumped.stdout, dumped.stderr


# 16: a folder where a file is expected, or a file where a folder is.
FOLDER_ARGS = [
    ("dump setup", lambda t: (DUMP, t.project), 1, "{project} is a folder, not a setup"),
    ("pack project", lambda t: (PACK, t.project, "out"), 1, "{project} is a folder, not a setup project"),
    ("pack outdir", lambda t: (PACK, "setup.tws", "setup.tws"), 1, "{project}/setup.tws is a file, not a folder"),
    ("pack engine", lambda t: (PACK, "setup.tws", "out", "--engine", t.project), 1,
     "{project} is a folder, not an engine image"),
    ("pack oru", lambda t: (PACK, "setup.tws", "out", "--engine", t.engine, "--oru", t.project), 1,
     "{project} is a folder, not an archive library"),
    ("pack formc", lambda t: (PACK, "form.tws", "out", "--engine", t.engine, "--oru", t.oru, "--formc", t.project),
     1, "{project} is a folder, not the formc program"),
    ("pack form", lambda t: (PACK, "dir-form.tws", "out", "--engine", t.engine, "--oru", t.oru), 1,
     "{project}/D.dfm is a folder, not a form design"),
    ("pack package", lambda t: (PACK, "dir-package.tws", "out", "--engine", t.engine, "--oru", t.oru), 1,
     "{project}/pkg is a folder, not a package"),
    ("formc compile input", lambda t: (FORMC, "compile", t.project, "x.dfm"), 2,
     "{project} is a folder, not a form text"),
    ("formc compile output", lambda t: (FORMC, "compile", "F.txt", t.project), 2,
     "{project} is a folder, not a form design"),
    ("formc dump", lambda t: (FORMC, "dump", t.project), 2, "{project} is a folder, not a form design"),
]


@pytest.mark.parametrize("case,command,code,message", FOLDER_ARGS, ids=[c[0] for c in FOLDER_ARGS])
def test_a_folder_given_for_a_file_is_named(tools, case, command, code, message):
    tools.files({
        "setup.tws": HEADER + PACKAGE, "p.msi": b"package", "F.txt": "object F: TForm\nend\n",
        "form.tws": HEADER + PACKAGE + "form: F.txt\n",
        "dir-form.tws": HEADER + PACKAGE + "form: D.dfm\n", "D.dfm": None,
        "dir-package.tws": HEADER + "package: pkg\n", "pkg": None,
    })
    r = tools.run(*command(tools))
    assert r.returncode == code, (case, r.stderr)
    assert message.format(project=tools.project) in r.stderr, r.stderr
    assert not (tools.project / "x.dfm").exists()


def test_formc_refuses_designs_the_engine_refuses(tools):
    levels = 100  # within the text's nesting limit, twice as deep in the stream
    nested = "object F: TForm\n" + "A = < item\n" * levels + "B = 1\n" + "end>\n" * levels + "end\n"
    tools.files({"nested.txt": nested, "inf.txt": "object F: TForm\n  A = 1e999999\nend\n"})
    for source, message in [("nested.txt", "nested too deeply"), ("inf.txt", "line 2, column 7: number out of range")]:
        r = tools.run(FORMC, "compile", source, "x.dfm")
        assert r.returncode == 1 and message in r.stderr, (source, r.stderr)
        assert not (tools.project / "x.dfm").exists()


def test_dump_reads_the_command_catalog(tools):
    card = tools.run(DUMP, "--commands")
    assert card.returncode == 0, card.stderr
    assert "Set Variable (2 parameters)\n    1: variable, bare or $NAME$" in card.stdout
    assert "Install Files (3 parameters, package-bound)" in card.stdout
    assert "Get IIS Property (6 parameters, results in 6)" in card.stdout
    assert "still to come" not in card.stdout  # every command of the catalog has its handler
    assert "Get System Settings (2 parameters, results in 1)" in card.stdout
    assert "If (4 parameters, carried out by the loop)" in card.stdout
    # A setup whose stub data lost a parameter (edited by hand, or by a broken tool):
    # dump names the line, the engine would read the next line's id instead.
    r = tools.pack(HEADER + PACKAGE + "[script]\nSet Variable: A, lost-value\nComment: b\n", PACKAGE_FILE)
    assert r.returncode == 0, r.stderr
    exe = tools.project / "out" / "setup.exe"
    exe.write_bytes(exe.read_bytes().replace(b"\r\nlost-value\r\n", b"\r\n"))
    d = tools.run(DUMP, exe)
    assert d.returncode == 0, d.stderr
    assert 'dump: script line 1: "Set Variable" needs 2 parameters, the line has 1' in d.stderr, d.stderr
