"""orux against 7zz on archives nobody here wrote: the shared 7z corpus.

The corpus (README.md, MANIFEST.tsv and the fixtures) lives in `<repo>/../shared/corpus7z`,
or where TARN_CORPUS7Z points. For every manifest entry not marked "not-required", orux
and 7zz must agree on
  - the entry names (`orux l` against `7zz l -slt`, both succeeding or both failing),
  - the test verdict (`orux t` and `7zz t`: ok or failed),
  - the extracted tree, byte for byte, wherever `7zz x` succeeds.
7zz's verdict is the reference, not success: some fixtures are broken on purpose or use
methods 7-Zip lacks. orux splits names at '\\' as well as '/' (the engine is a Windows
program), so names are compared with '\\' read as '/'. Symbolic-link entries are plain
files holding the link text for orux (7zz makes links; their text is compared). One
difference is by design: an archive with an absolute entry path or a ".." component is
refused whole by orux (exit 5, ORU_E_UNSAFE_PATH) where 7zz rewrites the path.

Every archive is run once, in parallel, when the first test asks; each manifest entry is
then its own test.
"""
import csv
import os
import shutil
import subprocess
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
ORUX = ROOT / "build" / "native" / "oru" / "orux"
SEVENZIP = shutil.which("7zz")
CORPUS = Path(os.environ.get("TARN_CORPUS7Z") or ROOT.parent / "shared" / "corpus7z")
MANIFEST = CORPUS / "MANIFEST.tsv"

if not MANIFEST.is_file():
    pytest.skip(f"7z corpus not found: no {MANIFEST} (set TARN_CORPUS7Z to its folder)", allow_module_level=True)
pytestmark = pytest.mark.skipif(not ORUX.exists() or not SEVENZIP, reason="needs build/native/oru/orux and 7zz")


def manifest_entries():
    with open(MANIFEST, newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f, delimiter="\t", quoting=csv.QUOTE_NONE))
    return [r for r in rows if not r["note"].startswith("not-required")]


ENTRIES = manifest_entries()


def run(cmd, timeout=120):
    # stdin is empty: a 7zz that wants a password it was not given fails instead of asking.
    r = subprocess.run([str(c) for c in cmd], stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    return r.returncode, r.stdout


def names_7zz(out):
    """Entry paths of `7zz l -slt` output (the records after the "----------" line)."""
    lines = out.decode("utf-8", "surrogateescape").splitlines()
    if "----------" not in lines:
        return []
    lines = lines[lines.index("----------") + 1:]
    return [line[7:].replace("\\", "/") for line in lines if line.startswith("Path = ")]


EXIT_UNSAFE = 5  # orux: 1005, an entry would land outside the target folder


def unsafe(name):
    """An entry path orux refuses and 7zz rewrites: absolute, with a drive, or with a ".." component."""
    return name.startswith("/") or name[1:2] == ":" or ".." in name.split("/")


def tree(root):
    """{relative path: bytes, or None for a folder}; a symbolic link counts as a file holding its text."""
    out = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for name in dirnames + filenames:
            p = os.path.join(dirpath, name)
            rel = os.path.relpath(p, root).replace("\\", "/")
            if os.path.islink(p):
                text = os.readlink(p)
                if text.startswith(str(root) + os.sep):  # 7zz roots absolute link texts in its output folder
                    text = text[len(str(root)):]
                out[rel] = text.encode("utf-8", "surrogateescape")
            elif os.path.isdir(p):
                out[rel] = None
            else:
                out[rel] = Path(p).read_bytes()
    return out


def compare(entry, work):
    """What differs between orux and 7zz on one fixture: a list of texts, empty when they agree."""
    archive = CORPUS / entry["file"]
    pw = entry["password"]
    password = [f"-p{pw}"] if pw else []  # the same switch for both tools
    problems = []

    ref_rc, ref_out = run([SEVENZIP, "l", "-slt", *password, archive])
    our_rc, our_out = run([ORUX, "l", archive, *password])
    if (ref_rc == 0) != (our_rc == 0):
        problems.append(f"listing: 7zz exit {ref_rc}, orux exit {our_rc}")
    elif ref_rc == 0:
        ours = our_out.decode("utf-8", "surrogateescape").splitlines()
        if names_7zz(ref_out) != ours:
            problems.append(f"names: 7zz {names_7zz(ref_out)!r}, orux {ours!r}")

    ref_rc, _ = run([SEVENZIP, "t", *password, archive])
    our_rc, _ = run([ORUX, "t", archive, *password])
    if (ref_rc == 0) != (our_rc == 0):
        problems.append(f"test verdict: 7zz exit {ref_rc}, orux exit {our_rc}")

    ref_dir, our_dir = work / "ref", work / "ours"
    ref_rc, _ = run([SEVENZIP, "x", "-bd", f"-o{ref_dir}", *password, archive])
    if ref_rc == 0:
        our_rc, _ = run([ORUX, "x", archive, our_dir, *password])
        if our_rc == EXIT_UNSAFE and any(unsafe(n) for n in names_7zz(ref_out)):
            pass  # refused by design, see above
        elif our_rc != 0:
            problems.append(f"extraction: 7zz succeeds, orux exit {our_rc}")
        else:
            ref_tree, our_tree = tree(ref_dir), tree(our_dir)
            if ref_tree != our_tree:
                differ = sorted(k for k in set(ref_tree) | set(our_tree) if ref_tree.get(k, 0) != our_tree.get(k, 0))
                problems.append(f"extracted trees differ at {differ[:10]!r}")
    shutil.rmtree(work, ignore_errors=True)
    return problems


@pytest.fixture(scope="module")
def results():
    """Every fixture compared once, in parallel: {manifest file: problems}."""
    with tempfile.TemporaryDirectory(prefix="oru-corpus-") as tmp:
        jobs = max(2, min(8, os.cpu_count() or 2))
        with ThreadPoolExecutor(jobs) as pool:
            futures = {e["file"]: pool.submit(compare, e, Path(tmp) / str(i)) for i, e in enumerate(ENTRIES)}
            return {name: f.result() for name, f in futures.items()}


@pytest.mark.parametrize("name", [e["file"] for e in ENTRIES])
def test_orux_agrees_with_7zz(results, name):
    assert results[name] == []
