#!/usr/bin/env python3
"""Builds the archives of the oru.lib Windows test with 7zz.

  make_fixtures.py OUTDIR

Writes into OUTDIR:
  protected.7z  password "Pa55 word", encrypted header, one solid block per file
  dataonly.7z   password "Pa55 word" on the data only (listing needs no password)
  unsafe.7z     an entry named "..\\escaped.txt"
  ansi.7z       password "Pässwörd" (non-ASCII: reaches the key through the ANSI code page)
  devices.7z    "readme.txt" and "COM¹.txt" (a reserved device name: superscript one)
  noname.7z     one entry without a name ("hello\n", stored from standard input)
  clash.7z      "f.oru~" ("first\n") followed by "f" ("second\n")
  links/        host symbolic links, which Wine shows as reparse points: "linked" leads to the
                folder "real"; in the folder "planted", "docs" leads to the folder "outside"
The files' contents follow FileText() in oru_dll_test.cpp.
"""
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

FILES = ["readme.txt", "docs\\guide.txt", "docs\\deep\\notes.txt", "data\\table.csv", "big.bin"]


def file_text(name):
    if name == "big.bin":
        return b"".join(b"%08d block of the big file\n" % i for i in range(40000))
    return b"".join(b"%s line %d\n" % (name.encode(), i) for i in range(200))


def main():
    out = Path(sys.argv[1]).resolve()
    out.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        src = Path(tmp) / "src"
        for name in FILES:
            p = src / name.replace("\\", "/")
            p.parent.mkdir(parents=True, exist_ok=True)
            p.write_bytes(file_text(name))
        (src / "empty folder").mkdir()
        for name, switches in (("protected.7z", ["-pPa55 word", "-mhe=on", "-ms=off"]),
                               ("dataonly.7z", ["-pPa55 word", "-ms=off"]),
                               ("ansi.7z", ["-pPässwörd", "-mhe=on"])):
            target = out / name
            target.unlink(missing_ok=True)
            subprocess.run(["7zz", "a", "-bd", str(target), "./*", *switches], cwd=src, check=True,
                           stdout=subprocess.DEVNULL)
        work = Path(tmp) / "w" / "x"
        work.mkdir(parents=True)
        (Path(tmp) / "w" / "escaped.txt").write_bytes(b"outside\n")
        (work / "inside.txt").write_bytes(b"inside\n")
        target = out / "unsafe.7z"
        target.unlink(missing_ok=True)
        subprocess.run(["7zz", "a", "-bd", "-spf", str(target), "inside.txt", "../escaped.txt"], cwd=work,
                       check=True, stdout=subprocess.DEVNULL)

        dev = Path(tmp) / "dev"
        dev.mkdir()
        (dev / "readme.txt").write_bytes(b"readme\n")
        (dev / "COM\u00b9.txt").write_bytes(b"device\n")
        make(out / "devices.7z", ["readme.txt", "COM\u00b9.txt"], dev)
        target = out / "noname.7z"
        target.unlink(missing_ok=True)
        subprocess.run(["7zz", "a", "-bd", "-si", str(target)], input=b"hello\n", check=True,
                       stdout=subprocess.DEVNULL)
        clash = Path(tmp) / "clash"
        clash.mkdir()
        (clash / "a").write_bytes(b"first\n")
        (clash / "b").write_bytes(b"second\n")
        make(out / "clash.7z", ["a", "b"], clash)
        subprocess.run(["7zz", "rn", str(out / "clash.7z"), "a", "f.oru~", "b", "f"], check=True,
                       stdout=subprocess.DEVNULL)

    links = out / "links"
    shutil.rmtree(links, ignore_errors=True)
    for folder in ("real", "planted", "outside"):
        (links / folder).mkdir(parents=True)
    (links / "linked").symlink_to("real", target_is_directory=True)
    (links / "planted" / "docs").symlink_to("../outside", target_is_directory=True)


def make(target, names, cwd):
    target.unlink(missing_ok=True)
    subprocess.run(["7zz", "a", "-bd", str(target), *names], cwd=cwd, check=True, stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
