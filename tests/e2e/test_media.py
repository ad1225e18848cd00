"""Media through packed setups under Wine: archives extracted by the script
command, web media blocks found beside the setup, pinned block digests and the
copy of the offline media before Apply Changes installs."""
import shutil
import subprocess
import uuid

import pytest

from conftest import DEFAULT_HEADER, read_trace, winpath

SEVENZIP = shutil.which("7zz")
pytestmark = pytest.mark.skipif(not SEVENZIP, reason="needs 7zz")

UNOPENABLE = "The archive cannot be opened: unsupported archive or incorrect password"
DOWNLOAD_FAILED = "Unable to download installation data from the web"


def sevenzip(*args, cwd):
    r = subprocess.run([SEVENZIP, *args], cwd=cwd, capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    return r


def results(out):
    data = out.read_bytes()
    assert data.endswith(b"\r\n")
    return data.decode("latin-1").split("\r\n")[:-1]


def web_header():
    """A header of its own per test: the block marker is named after the revision,
    and the data folder of a web build is the revision's engine-cache folder."""
    rev = "{" + str(uuid.uuid4()).upper() + "}"
    return DEFAULT_HEADER.replace("revision: {0E9B8C7D-6F5A-4B3C-2D1E-0F9A8B7C6D5E}", f"revision: {rev}")


def test_extract_7zip_archive(make_setup, tmp_path):
    src = tmp_path / "src"
    (src / "sub").mkdir(parents=True)
    (src / "a.txt").write_bytes(b"alpha\r\n")
    (src / "sub" / "b.txt").write_bytes(b"beta\r\n")
    good = tmp_path / "good.7z"
    sevenzip("a", "-bd", "-ppw", "-mhe=on", str(good), "a.txt", "sub", cwd=src)
    # Hostile names: a climb out of the target and an absolute path.
    outside = tmp_path / "outside"
    outside.mkdir()
    work = tmp_path / "w" / "x"
    work.mkdir(parents=True)
    (outside / "evil.txt").write_bytes(b"evil\n")
    dotdot, absolute = tmp_path / "dotdot.7z", tmp_path / "absolute.7z"
    sevenzip("a", "-bd", "-spf", str(dotdot), "../../outside/evil.txt", cwd=work)
    sevenzip("a", "-bd", "-spf", str(absolute), str(outside / "evil.txt"), cwd=work)
    (outside / "evil.txt").unlink()

    out = tmp_path / "out.txt"
    t = {n: tmp_path / "t" / n for n in ("ok", "wrong", "quiet", "dotdot", "absolute")}
    script = f"""\
Set Variable: R3, untouched
Extract 7Zip Archive: "{winpath(good)}", "{winpath(t['ok'])}", R1, pw, TRUE, TRUE
Extract 7Zip Archive: "{winpath(good)}", "{winpath(t['wrong'])}", R2, nope, TRUE, TRUE
Extract 7Zip Archive: "{winpath(good)}", "{winpath(t['quiet'])}", , pw, TRUE, TRUE
Extract 7Zip Archive: "{winpath(dotdot)}", "{winpath(t['dotdot'])}", R4, , TRUE, TRUE
Extract 7Zip Archive: "{winpath(absolute)}", "{winpath(t['absolute'])}", R5, , TRUE, TRUE
Write to Text File: "{winpath(out)}", "$R1$|$R2$|$R3$", FALSE
Write to Text File: "{winpath(out)}", "$R4$", FALSE
Write to Text File: "{winpath(out)}", "$R5$", FALSE
"""
    r = make_setup(script).run("/S")
    assert r.returncode == 0, r.stdout + r.stderr
    lines = results(out)
    assert lines[0] == f"SUCCESS|{UNOPENABLE}|untouched"
    assert (t["ok"] / "a.txt").read_bytes() == b"alpha\r\n"
    assert (t["ok"] / "sub" / "b.txt").read_bytes() == b"beta\r\n"
    assert (t["quiet"] / "sub" / "b.txt").exists()  # extracted, nothing stored
    assert not (t["wrong"] / "a.txt").exists()
    for line in lines[1:]:
        assert line != "SUCCESS" and line != ""
    assert not (outside / "evil.txt").exists()
    assert not any(p.name == "evil.txt" for p in tmp_path.rglob("*"))


WEB_SCRIPT = r"""
Web Media Block: BLK, "http://127.0.0.1:9/BLK.7zip"
Install Files: *.*, files, $TARGETDIR$ ; media=BLK\, header=0000000A
Does File/Folder Exist: E1, "$DATADIR$bin\a.txt", TRUE
Does File/Folder Exist: E2, "$DATADIR$bin\deep\b.txt", TRUE
Does File/Folder Exist: E3, "$DATADIR$BLK\rest.txt", TRUE
Does File/Folder Exist: E4, "$DATADIR$BLK\$REVISIONCODE$", TRUE
Write to Text File: "@OUT@", "$E1$|$E2$|$E3$|$E4$", FALSE
"""

WEB_EXTRA = r"""buildmode: 2
webblock: BLK, blk, s3cret
mediafile: BLK, a.txt, bin
mediafile: BLK, "sub\b.txt", "bin\deep"
"""

BLOCK_FILES = {"blk/a.txt": "alpha\r\n", "blk/sub/b.txt": "beta\r\n", "blk/rest.txt": "rest\r\n"}


def test_web_block_beside_the_setup(make_setup, tmp_path):
    out = tmp_path / "out.txt"
    s = make_setup(WEB_SCRIPT.replace("@OUT@", winpath(out)), header=web_header(), files=BLOCK_FILES,
                   extra=WEB_EXTRA)
    block = s.folder / "web" / "BLK.7zip"
    assert block.exists()
    beside = s.folder / "BLK.7zip"
    shutil.copy(block, beside)
    log = tmp_path / "w.log"
    r = s.run(f"/S /l={winpath(log)}")
    assert r.returncode == 0, r.stdout + r.stderr + read_trace(log)
    assert results(out) == ["TRUE|TRUE|TRUE|TRUE"]
    assert beside.read_bytes() == block.read_bytes()  # a local archive is kept
    # The block is complete: a second run needs no archive at all.
    beside.unlink()
    out.unlink()
    r = s.run("/S")
    assert r.returncode == 0, r.stdout + r.stderr
    assert results(out) == ["TRUE|TRUE|TRUE|TRUE"]


def test_web_block_with_a_wrong_digest_is_refused(make_setup, tmp_path):
    out = tmp_path / "out.txt"
    s = make_setup(WEB_SCRIPT.replace("@OUT@", winpath(out)), header=web_header(), files=BLOCK_FILES,
                   extra=WEB_EXTRA)
    beside = s.folder / "BLK.7zip"
    data = bytearray((s.folder / "web" / "BLK.7zip").read_bytes())
    data[-1] ^= 0x01  # one bit: the archive may still open, its digest does not match
    beside.write_bytes(bytes(data))
    log = tmp_path / "d.log"
    r = s.run(f"/S /l={winpath(log)}")
    assert r.returncode == 1603
    assert not out.exists()
    trace = read_trace(log)
    assert "refused, SHA-256 expected " in trace
    assert DOWNLOAD_FAILED in trace
    assert beside.read_bytes() == bytes(data)


def test_offline_media_copied_before_apply_changes(make_setup, tmp_path):
    out = tmp_path / "out.txt"
    header = web_header()
    files = {"offline/a.cab": "a", "offline/sub/b.cab": "b", "mergemod/m.msm": "m"}
    extra = "buildmode: 2\ncopy: offline\ncopy: mergemod\n"
    # A copy cancelled through the thread variables: the script ends before the
    # package runs, the block stays incomplete and the setup's media stays whole.
    cancelled = make_setup(rf"""
Set Variable: VOXL_thCancelled, TRUE
Apply Changes: , RESULT, TRUE, FALSE
Write to Text File: "{winpath(out)}", "reached", FALSE
""", header=header, files=files, extra=extra)
    log = tmp_path / "c.log"
    cancelled.run(f"/S /l={winpath(log)}")
    assert not out.exists()
    assert "Unable to copy installation data to local folders" in read_trace(log)
    for rel, text in files.items():
        assert (cancelled.folder / rel).read_text() == text

    script = rf"""
Apply Changes: , RESULT, TRUE, FALSE
Does File/Folder Exist: E1, "$DATADIR$offline\a.cab", TRUE
Does File/Folder Exist: E2, "$DATADIR$offline\sub\b.cab", TRUE
Does File/Folder Exist: E3, "$DATADIR$m.msm", TRUE
Does File/Folder Exist: E4, "$DATADIR$OFFLINE\$REVISIONCODE$", TRUE
Write to Text File: "{winpath(out)}", "$E1$|$E2$|$E3$|$E4$", FALSE
"""
    s = make_setup(script, header=header, files=files, extra=extra)
    log = tmp_path / "o.log"
    r = s.run(f"/S /l={winpath(log)}")
    assert results(out) == ["TRUE|TRUE|TRUE|TRUE"], read_trace(log)
    # The setup's own media is copied, never moved.
    for rel, text in files.items():
        assert (s.folder / rel).read_text() == text


def scrambled(password):
    """A web media password as stored: hex digits low first, each character xor its position."""
    digits = "".join("0123456789ABCDEF"[b & 15] + "0123456789ABCDEF"[b >> 4] for b in password.encode())
    return "".join(chr(ord(c) ^ (i & 0xFF)) for i, c in enumerate(digits))


def damaged_block_setup(make_setup, tmp_path, out):
    """A web build whose block BLK lies beside the setup, made by 7zz rather than the
    packer (no pinned digest), with a password other than the one the setup holds."""
    src = tmp_path / "blk" / "BLK"
    src.mkdir(parents=True)
    (src / "a.txt").write_bytes(b"alpha\r\n" * 1000)
    whole = tmp_path / "BLK.7zip"
    sevenzip("a", "-bd", "-mhe=on", "-pright", str(whole), "BLK", cwd=tmp_path / "blk")
    extra = f'buildmode: 2\nwebpassword: BLK, "{scrambled("wrong")}"\nmediafile: BLK, a.txt, bin\n'
    s = make_setup(WEB_SCRIPT.replace("@OUT@", winpath(out)), header=web_header(), extra=extra)
    shutil.copy(whole, s.folder / "BLK.7zip")
    return s, whole


def test_retry_extraction_form(make_setup, tmp_path, driver):
    out = tmp_path / "out.txt"
    s, whole = damaged_block_setup(make_setup, tmp_path, out)
    log = tmp_path / "f.log"
    run = s.start(f"/l={winpath(log)}")
    w = driver.wait_window("Retry Extraction?", timeout=60, pid=run.pid)
    controls = driver.controls(w)
    texts = [c.text for c in controls]
    assert "Extraction of installation data downloaded from the web has failed. What would you like to do?" in texts
    assert "If you choose Cancel, setup will exit. Your existing download data will be preserved." in texts
    radios = {c.text: c for c in controls if c.check is not None and "&" in c.text and "." in c.text}
    assert radios["&Download a fresh copy of the installation data."].check == 1
    assert radios["Try to &extract the existing download data again."].check == 0
    driver.check(w, hex(radios["Try to &extract the existing download data again."].hwnd), True)
    driver.click(w, "OK")
    driver.gone(w, timeout=15)
    # One more attempt (the count is not reset), then the form again: Cancel gives up.
    w = driver.wait_window("Retry Extraction?", timeout=60, pid=run.pid)
    driver.click(w, "Cancel")
    text = driver.answer_box("Tarnwickdale Wizard", "OK", pid=run.pid)
    assert "Unable to extract installation data downloaded from the web" in text
    r = run.wait(60)
    assert r.returncode == 1603
    assert read_trace(log).count("Media block extraction failed: " + UNOPENABLE) == 11
    assert (s.folder / "BLK.7zip").read_bytes() == whole.read_bytes()


def test_damaged_unpinned_block_is_extracted_ten_times(make_setup, tmp_path):
    """A block archive the packer did not build carries no digest: it is extracted as
    found, and one that cannot be opened is tried ten times before a silent run gives up."""
    out = tmp_path / "out.txt"
    s, whole = damaged_block_setup(make_setup, tmp_path, out)
    beside = s.folder / "BLK.7zip"
    log = tmp_path / "x.log"
    r = s.run(f"/S /l={winpath(log)}")
    assert r.returncode == 1603
    trace = read_trace(log)
    assert trace.count("Media block extraction failed: " + UNOPENABLE) == 10
    assert "Unable to extract installation data downloaded from the web" in trace
    assert beside.read_bytes() == whole.read_bytes()
    assert not out.exists()


def test_packer_refuses_web_blocks_outside_web_builds(make_setup):
    make_setup("Comment: x\n", files={"blk/a.txt": "a"}, extra="webblock: BLK, blk\n",
               expect_pack_error="web blocks need buildmode: 2")


def test_damaged_stored_password_is_a_run_time_error(make_setup, tmp_path):
    s = make_setup('Comment: x\nWeb Media Block: BLK, "http://127.0.0.1:9/BLK.7zip"\n', header=web_header(),
                   extra='buildmode: 2\nwebpassword: offline, "zz"\n')
    r = s.run("", close_boxes=True)
    assert r.returncode == 1603
    assert 'Line 2: The stored password of web media block "BLK" is damaged' in r.stdout
