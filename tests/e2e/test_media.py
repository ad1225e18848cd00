

def test_damaged_unpinned_block_is_extracted_ten_times(make_setup, tmp_path):
    """A block archive the packer did not build carries no digest: it is extracted as
    found, and a damaged one is tried ten times before a silent run gives up."""
    src = tmp_path / "blk" / "BLK"
    src.mkdir(parents=True)
    (src / "a.txt").write_bytes(b"alpha\r\n" * 1000)
    whole = tmp_path / "BLK.7zip"
    sevenzip("a", "-bd", "-mhe=on", "-pright", str(whole), "BLK", cwd=tmp_path / "blk")
    out = tmp_path / "out.txt"
    s = make_setup(WEB_SCRIPT.replace("@OUT@", winpath(out)), header=web_header(),
                   extra="buildmode: 2\nwebpassword: BLK, " + scrambled("wrong") + "\nmediafile: BLK, a.txt, bin\n")
    beside = s.folder / "BLK.7zip"
    shutil.copy(whole, beside)
    log = tmp_path / "x.log"
    r = s.run(f"/S /l={winpath(log)}")
    assert r.returncode == 1603
    trace = read_trace(log)
    assert trace.count("Media block extraction failed: " + UNOPENABLE) == 10
    assert "Unable to extract installation data downloaded from the web" in trace
    assert beside.read_bytes() == whole.read_bytes()
    assert not out.exists()


def scrambled(password):
    """A web media password as stored: hex digits low first, each character xor its position."""
    digits = "".join("0123456789ABCDEF"[b & 15] + "0123456789ABCDEF"[b >> 4] for b in password.encode())
    return "".join(chr(ord(c) ^ (i & 0xFF)) for i, c in enumerate(digits))


def test_packer_refuses_web_blocks_outside_web_builds(make_setup):
    make_setup("Comment: x\n", files={"blk/a.txt": "a"}, extra="webblock: BLK, blk\n",
               expect_pack_error="web blocks need buildmode: 2")
