"""The native 7z reader (build/native/oru/orux) against the real 7-Zip (7zz).

Archives are made at test time by 7zz from a generated tree; orux and 7zz extract
them and the trees must be identical byte for byte. Hostile archives (unsafe paths,
corruption, wrong passwords) must fail with the library's error code, write nothing
outside the target and leave no file that is not exactly the archived one.
"""
import os
import random
import shutil
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
ORUX = ROOT / "build" / "native" / "oru" / "orux"
SEVENZIP = shutil.which("7zz")

pytestmark = pytest.mark.skipif(not ORUX.exists() or not SEVENZIP, reason="needs build/native/oru/orux and 7zz")

# orux exit status = library error code - 1000
EXIT_OPEN = 3        # 1003 unsupported archive or incorrect password
EXIT_UNSAFE = 5      # 1005 entry outside the target folder
EXIT_PASSWORD = 9    # 1009 wrong password (data)


def text_data(rng, size):
    words = [b"setup ", b"archive ", b"folder\n", b"value=", b"0123456789", b"Program Files ", b"registry "]
    out = bytearray()
    while len(out) < size:
        if rng.random() < 0.85:
            out += rng.choice(words)
        else:
            out += bytes(rng.getrandbits(8) for _ in range(rng.randint(1, 60)))
    return bytes(out[:size])


def make_tree(root, exe_name="tool.exe"):
    """A deterministic tree: text, noise, an executable, empty files and folders, nesting, many small files."""
    rng = random.Random(1234)
    root.mkdir(parents=True)
    (root / "readme.txt").write_bytes(text_data(rng, 300_000))
    (root / "noise.bin").write_bytes(bytes(rng.getrandbits(8) for _ in range(70_000)))
    (root / "empty.txt").write_bytes(b"")
    (root / "bin").mkdir()
    shutil.copy(ORUX, root / "bin" / exe_name)
    (root / "empty folder").mkdir()
    deep = root / "a" / "b" / "c" / "d"
    deep.mkdir(parents=True)
    (deep / "leaf.txt").write_bytes(b"leaf\n")
    (deep / "empty").mkdir()
    many = root / "many"
    many.mkdir()
    for i in range(150):
        (many / f"f{i:03}.dat").write_bytes(text_data(rng, rng.randint(0, 900)))
    (root / "Ünïcode näme.txt").write_bytes("ünïcode\n".encode())
    return root


def tree_listing(root):
    """{relative path: bytes or None for folders} of everything below root."""
    out = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for d in dirnames:
            out[os.path.relpath(os.path.join(dirpath, d), root)] = None
        for f in filenames:
            p = os.path.join(dirpath, f)
            out[os.path.relpath(p, root)] = Path(p).read_bytes()
    return out


def sevenzip(*args, cwd=None):
    return subprocess.run([SEVENZIP, *args], cwd=cwd, capture_output=True, text=True, timeout=300)


def orux(*args, timeout=120):
    return subprocess.run([str(ORUX), *map(str, args)], capture_output=True, timeout=timeout)


@pytest.fixture(scope="module")
def source(tmp_path_factory):
    return make_tree(tmp_path_factory.mktemp("oru") / "src")


def build_archive(source, archive, switches):
    r = sevenzip("a", "-bd", str(archive), "./src/*", *switches, cwd=source.parent)
    assert r.returncode == 0, r.stderr
    return archive


METHODS = [
    ("copy", ["-m0=Copy"]),
    ("lzma", ["-m0=LZMA"]),
    ("lzma2", ["-m0=LZMA2"]),
    ("default", []),                       # LZMA2, BCJ on the executable
    ("bcj_lzma2", ["-m0=BCJ", "-m1=LZMA2"]),
    ("bcj2_mx9", ["-mx=9"]),
    ("bcj2_explicit", ["-m0=BCJ2", "-m1=LZMA", "-m2=LZMA", "-m3=LZMA", "-mb0s0:1", "-mb0s1:2", "-mb0s2:3"]),
    ("non_solid", ["-ms=off"]),
    ("solid_blocks", ["-ms=100f10m"]),
    ("header_plain", ["-mhc=off"]),
    ("store_plain_header", ["-mx=0", "-mhc=off"]),
    ("delta", ["-mf=Delta:4"]),
    ("arm64", ["-mf=ARM64"]),
    ("riscv", ["-mf=RISCV"]),
    ("arm", ["-mf=ARM"]),
    ("armt", ["-mf=ARMT"]),
    ("ppc", ["-mf=PPC"]),
    ("sparc", ["-mf=SPARC"]),
    ("ia64", ["-mf=IA64"]),
    ("lzma2_blocks", ["-m0=LZMA2:d=64k", "-mmt=4", "-ms=off"]),
    ("lzma_lc_lp_pb", ["-m0=LZMA:lc=0:lp=2:pb=0"]),
    ("ppmd", ["-m0=PPMd"]),
    ("deflate", ["-m0=Deflate"]),
    ("deflate64", ["-m0=Deflate64"]),
    ("bzip2", ["-m0=BZip2"]),
    ("encrypted_data", ["-pS3cret pass"]),
    ("encrypted_headers", ["-pS3cret pass", "-mhe=on"]),
    ("encrypted_non_solid", ["-pS3cret pass", "-mhe=on", "-ms=off"]),
]


@pytest.mark.parametrize("name,switches", METHODS, ids=[m[0] for m in METHODS])
def test_extracts_like_7zz(source, tmp_path, name, switches):
    archive = build_archive(source, tmp_path / f"{name}.7z", switches)
    password = [s for s in switches if s.startswith("-p")]
    ref = tmp_path / "ref"
    r = sevenzip("x", "-bd", f"-o{ref}", str(archive), *password)
    assert r.returncode == 0, r.stderr
    ours = tmp_path / "ours"
    r = orux("x", archive, ours, *password)
    assert r.returncode == 0, r.stderr
    assert tree_listing(ours) == tree_listing(ref)
    # and the reference is the source itself
    assert tree_listing(ours) == tree_listing(source)


def test_listing_order_matches_7zz(source, tmp_path):
    archive = build_archive(source, tmp_path / "l.7z", ["-mx=1"])
    r = sevenzip("l", "-slt", str(archive))
    expected = [line[7:] for line in r.stdout.splitlines() if line.startswith("Path = ")][1:]
    got = orux("l", archive)
    assert got.returncode == 0
    assert got.stdout.decode().splitlines() == expected


def test_encrypted_header_listing_needs_the_right_password(source, tmp_path):
    archive = build_archive(source, tmp_path / "he.7z", ["-pright", "-mhe=on"])
    assert orux("l", archive, "-pright").returncode == 0
    for args in (["-pwrong"], []):
        r = orux("l", archive, *args)
        assert r.returncode == EXIT_OPEN, r.stderr
        assert b"1003" in r.stderr


def test_wrong_password_on_data_fails_and_leaves_no_file(source, tmp_path):
    archive = build_archive(source, tmp_path / "pd.7z", ["-pright", "-ms=off"])
    out = tmp_path / "out"
    r = orux("x", archive, out, "-pwrong")
    assert r.returncode != 0
    files = {k: v for k, v in tree_listing(out).items() if v is not None}
    src = tree_listing(source)
    # Only unencrypted entries (empty files) may exist; nothing half-written remains.
    for rel, data in files.items():
        assert data == src[rel], rel
        assert ".oru~" not in rel


def test_unsafe_paths_are_refused(tmp_path):
    outside = tmp_path / "outside"
    outside.mkdir()
    work = tmp_path / "w" / "x"
    work.mkdir(parents=True)
    (outside / "evil.txt").write_bytes(b"evil\n")
    (work / "good.txt").write_bytes(b"good\n")
    cases = {
        "dotdot": ["../../outside/evil.txt", "good.txt"],
        "absolute": [str(outside / "evil.txt")],
        "inner_dotdot": ["good.txt"],
    }
    archives = {}
    for name, members in cases.items():
        a = tmp_path / f"{name}.7z"
        r = sevenzip("a", "-bd", "-spf", str(a), *members, cwd=work)
        assert r.returncode == 0, r.stderr
        archives[name] = a
    # A name with an inner ".." component, made by renaming inside the archive.
    r = sevenzip("rn", str(archives["inner_dotdot"]), "good.txt", "sub/../../escape.txt")
    assert r.returncode == 0, r.stderr
    (outside / "evil.txt").unlink()
    for name, a in archives.items():
        target = tmp_path / "t" / name
        r = orux("x", a, target)
        assert r.returncode == EXIT_UNSAFE, (name, r.stderr)
        assert b"1005" in r.stderr
        assert not (outside / "evil.txt").exists()
        assert not (tmp_path / "t" / "escape.txt").exists()
        assert not (tmp_path / "escape.txt").exists()
        assert not target.exists() or not any(target.rglob("*"))


def test_corrupt_archives_fail_cleanly(source, tmp_path):
    """Truncations and bit flips: an error code or an identical tree, in bounded time."""
    archive = build_archive(source, tmp_path / "c.7z", ["-mx=3", "-ms=on"])
    data = archive.read_bytes()
    rng = random.Random(99)
    src = tree_listing(source)
    variants = [data[:n] for n in (0, 6, 31, 32, 100, len(data) // 2, len(data) - 1)]
    for _ in range(30):
        b = bytearray(data)
        pos = rng.randrange(len(b))
        b[pos] ^= 1 << rng.randrange(8)
        variants.append(bytes(b))
    # the header region specifically
    for _ in range(20):
        b = bytearray(data)
        pos = rng.randrange(max(32, len(b) - 2000), len(b))
        b[pos] = rng.randrange(256)
        variants.append(bytes(b))
    for i, v in enumerate(variants):
        bad = tmp_path / f"bad{i}.7z"
        bad.write_bytes(v)
        out = tmp_path / f"o{i}"
        r = orux("x", bad, out, timeout=60)
        assert 0 <= r.returncode <= 100, (i, r.returncode)
        got = tree_listing(out) if out.exists() else {}
        if r.returncode == 0:
            assert tree_listing(out) == src, i
        else:
            assert b"orux: error 10" in r.stderr, (i, r.stderr)
        for rel, content in got.items():
            assert ".oru~" not in rel, i
            if content is not None:
                assert content == src[rel], (i, rel)
        shutil.rmtree(out, ignore_errors=True)


def test_not_an_archive_and_missing_file(tmp_path):
    junk = tmp_path / "junk.7z"
    junk.write_bytes(b"this is not an archive at all" * 10)
    r = orux("l", junk)
    assert r.returncode == EXIT_OPEN
    r = orux("l", tmp_path / "missing.7z")
    assert r.returncode == 1 and b"1001" in r.stderr


def test_existing_files_are_replaced(source, tmp_path):
    archive = build_archive(source, tmp_path / "o.7z", ["-mx=1"])
    out = tmp_path / "out"
    out.mkdir()
    (out / "readme.txt").write_bytes(b"old content")
    assert orux("x", archive, out).returncode == 0
    assert tree_listing(out) == tree_listing(source)


EXIT_WRITE = 7       # 1007 an output file or folder could not be written


def le32(v):
    return v.to_bytes(4, "little")


def make_7z(packed, header):
    """Signature header, packed data and header, with correct CRCs (a hand-made archive)."""
    import zlib
    start = len(packed).to_bytes(8, "little") + len(header).to_bytes(8, "little") + le32(zlib.crc32(header))
    return b"7z\xbc\xaf\x27\x1c\x00\x04" + le32(zlib.crc32(start)) + start + packed + header


def test_streams_info_out_of_order_fails_cleanly(tmp_path):
    """Hostile headers whose stream tables disagree: exit 3, never a crash."""
    pack = b"\x06\x00\x01\x09\x05\x00"                                  # one pack stream of 5 bytes
    pack2 = b"\x06\x00\x02\x09\x05\x05\x00"                             # two of 5 bytes
    unpack1 = b"\x07\x0b\x01\x00\x01\x01\x00\x0c\x0a\x00"                # one Copy folder of 10 bytes
    unpack2 = b"\x07\x0b\x02\x00\x01\x01\x00\x01\x01\x00\x0c\x05\x05\x00"  # two Copy folders of 5
    sub = b"\x08\x00"
    files = b"\x05\x02\x11\x09\x00a\x00\x00\x00b\x00\x00\x00\x00"        # two files, "a" and "b"
    good = tmp_path / "good.7z"
    good.write_bytes(make_7z(b"hellohello", b"\x01\x04" + pack2 + unpack2 + sub + b"\x00" + files + b"\x00"))
    assert orux("x", good, tmp_path / "good").returncode == 0
    assert tree_listing(tmp_path / "good") == {"a": b"hello", "b": b"hello"}
    cases = {
        "substreams_before_unpack": pack + sub + b"\x07\x0b\x01\x00\x01\x01\x00\x0c\x05\x00",
        "unpack_twice": pack2 + unpack1 + sub + unpack2,
        "substreams_twice": pack2 + unpack2 + sub + sub,
        "pack_after_unpack": unpack2 + pack2,
    }
    for name, streams in cases.items():
        bad = tmp_path / f"{name}.7z"
        bad.write_bytes(make_7z(b"hellohello", b"\x01\x04" + streams + b"\x00" + files + b"\x00"))
        for args in (["l", bad], ["t", bad], ["x", bad, tmp_path / f"out-{name}"]):
            r = orux(*args)
            assert r.returncode == EXIT_OPEN, (name, args[0], r.returncode, r.stderr)
            assert b"1003" in r.stderr, (name, r.stderr)
        assert not (tmp_path / f"out-{name}").exists() or not any((tmp_path / f"out-{name}").iterdir())


def two_entry_archive(tmp_path, name, first, second, data=(b"first\n", b"second\n")):
    """An archive of two files named `first` and `second`, in that order."""
    work = tmp_path / f"{name}-in"
    work.mkdir()
    (work / "a").write_bytes(data[0])
    (work / "b").write_bytes(data[1])
    a = tmp_path / f"{name}.7z"
    assert sevenzip("a", "-bd", str(a), "a", "b", cwd=work).returncode == 0
    r = sevenzip("rn", str(a), "a", first, "b", second)
    assert r.returncode == 0, r.stderr
    assert orux("l", a).stdout.decode().splitlines() == [first, second]
    return a


def test_temporary_files_never_open_a_planted_link(tmp_path):
    a = two_entry_archive(tmp_path, "plain", "e", "f")
    out = tmp_path / "out"
    out.mkdir()
    outside = tmp_path / "outside.txt"
    outside.write_bytes(b"keep me\n")
    # Hard links at the temporary names of the old scheme and at likely names of any scheme.
    os.link(outside, out / "f.oru~")
    os.link(outside, out / ".oru~")
    r = orux("x", a, out)
    assert r.returncode == 0, r.stderr
    assert outside.read_bytes() == b"keep me\n"
    assert (out / "e").read_bytes() == b"first\n"
    assert (out / "f").read_bytes() == b"second\n"
    assert sorted(p.name for p in out.iterdir()) == [".oru~", "e", "f", "f.oru~"]


def test_an_entry_named_like_a_temporary_is_kept(tmp_path):
    for first in ("f.oru~", ".oru~", f".oru~{os.getpid():x}-0"):
        a = two_entry_archive(tmp_path, f"clash{len(first)}", first, "f")
        out = tmp_path / f"out{len(first)}"
        r = orux("x", a, out)
        assert r.returncode == 0, r.stderr
        assert tree_listing(out) == {first: b"first\n", "f": b"second\n"}, first


def test_target_folder_may_be_or_lie_below_a_symbolic_link(source, tmp_path):
    archive = build_archive(source, tmp_path / "s.7z", ["-mx=1"])
    real = tmp_path / "real"
    real.mkdir()
    link = tmp_path / "link"
    link.symlink_to(real)
    r = orux("x", archive, link)
    assert r.returncode == 0, r.stderr
    assert tree_listing(real) == tree_listing(source)
    r = orux("x", archive, link / "new" / "deeper")
    assert r.returncode == 0, r.stderr
    assert tree_listing(real / "new" / "deeper") == tree_listing(source)
    # A link to a link to a folder, and a trailing separator.
    link2 = tmp_path / "link2"
    link2.symlink_to(link)
    r = orux("x", archive, str(link2) + "/other/")
    assert r.returncode == 0, r.stderr
    assert tree_listing(real / "other") == tree_listing(source)


def test_symbolic_link_inside_the_target_is_refused(source, tmp_path):
    archive = build_archive(source, tmp_path / "s.7z", ["-mx=1"])
    outside = tmp_path / "outside"
    outside.mkdir()
    for planted in ("a", "a/b/c", "many", "empty folder"):
        out = tmp_path / ("out-" + planted.replace("/", "-").replace(" ", "_"))
        (out / planted).parent.mkdir(parents=True, exist_ok=True)
        (out / planted).symlink_to(outside)
        r = orux("x", archive, out)
        assert r.returncode == EXIT_WRITE, (planted, r.returncode, r.stderr)
        assert b"1007" in r.stderr
        assert not any(outside.iterdir()), planted


def test_symbolic_link_entries_are_plain_files_with_default_permissions(tmp_path):
    src = tmp_path / "in"
    src.mkdir()
    (src / "tool").write_bytes(b"#!/bin/sh\n")
    (src / "tool").chmod(0o777)
    (src / "link").symlink_to("tool")
    (src / "abs").symlink_to("/etc/passwd")
    archive = tmp_path / "links.7z"
    r = sevenzip("a", "-bd", "-snl", str(archive), ".", cwd=src)
    assert r.returncode == 0, r.stderr
    for mask in (0o022, 0o077, 0o002):
        out = tmp_path / f"out{mask:o}"
        r = subprocess.run([str(ORUX), "x", str(archive), str(out)], capture_output=True,
                           preexec_fn=lambda m=mask: os.umask(m))
        assert r.returncode == 0, r.stderr
        for name, text in (("link", b"tool"), ("abs", b"/etc/passwd")):
            p = out / name
            assert not p.is_symlink() and p.read_bytes() == text
            assert p.stat().st_mode & 0o7777 == 0o666 & ~mask, (name, oct(p.stat().st_mode), oct(mask))
        # A regular file keeps its stored permissions less the umask, as 7zz does.
        assert (out / "tool").stat().st_mode & 0o7777 == 0o777 & ~mask


def test_an_entry_without_a_name_is_called_after_the_archive(tmp_path):
    """`7zz a -si` stores an entry without a name; 7-Zip names it after the archive."""
    made = tmp_path / "made.7z"
    r = subprocess.run([SEVENZIP, "a", "-bd", "-si", str(made)], input=b"hello\n", capture_output=True, timeout=60)
    assert r.returncode == 0, r.stderr
    for name, expected in (("x.7z", "x"), ("data.tar.7z", "data.tar"), ("X.7Z", "X"), ("x.bin", "x"),
                           ("noext", "noext~"), (".7z", ".7z~")):
        a = tmp_path / "archives" / name
        a.parent.mkdir(exist_ok=True)
        shutil.copy(made, a)
        r = sevenzip("l", "-slt", str(a))
        assert [line[7:] for line in r.stdout.splitlines() if line.startswith("Path = ")][1:] == [expected]
        r = orux("l", a)
        assert r.returncode == 0 and r.stdout.decode().splitlines() == [expected], (name, r.stdout)
        out = tmp_path / ("out-" + name)
        r = orux("x", a, out)
        assert r.returncode == 0, (name, r.stderr)
        assert tree_listing(out) == {expected: b"hello\n"}, name
        assert orux("t", a).returncode == 0


def test_times_and_permissions_are_restored_and_read_only_files_replaced(tmp_path):
    src = tmp_path / "src"
    (src / "sub").mkdir(parents=True)
    files = {"plain.txt": (0o644, 1_000_000_000), "sub/locked.txt": (0o444, 1_200_000_000),
             "run.sh": (0o755, 1_400_000_000)}
    for name, (mode, mtime) in files.items():
        p = src / name
        p.write_text(name)
        p.chmod(mode)
        os.utime(p, (mtime, mtime))
    archive = tmp_path / "m.7z"
    assert sevenzip("a", "-bd", str(archive), "./src/*", cwd=tmp_path).returncode == 0
    out = tmp_path / "out"
    (out / "sub").mkdir(parents=True)
    (out / "sub" / "locked.txt").write_text("old")
    (out / "sub" / "locked.txt").chmod(0o444)
    r = orux("x", archive, out)
    assert r.returncode == 0, r.stderr
    mask = os.umask(0)
    os.umask(mask)
    for name, (mode, mtime) in files.items():
        st = (out / name).stat()
        assert (out / name).read_text() == name
        assert int(st.st_mtime) == mtime, name
        assert st.st_mode & 0o777 == mode & ~mask, (name, oct(st.st_mode))
