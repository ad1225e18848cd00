"""Web builds fetching their blocks from a loopback server: the block fetch with the
download engines (the system downloader, and the HTTP client when urlmon cannot
be loaded), the retry-download forms of a run with a user, the errors of a silent
run, and a plug-in library delivered in a web block."""
import random
import shutil
from pathlib import Path

import pytest

from conftest import BUILD, package_wxs, product_installed, read_trace, remove_product, winpath
from httpserver import LoopbackServer
from test_media import BLOCK_FILES, DOWNLOAD_FAILED, WEB_EXTRA, results, web_header

pytestmark = pytest.mark.skipif(not shutil.which("7zz"), reason="needs 7zz")

EXTRACT_FAILED = "Unable to extract installation data downloaded from the web"
TESTPLUGIN = BUILD / "win32" / "testtools" / "testplugin.dll"

# How each download engine is chosen: the system downloader while urlmon loads.
ENGINES = {"system": {}, "http": {"WINEDLLOVERRIDES": "mscoree,mshtml=;urlmon=d"}}

SCRIPT = r"""
Web Media Block: BLK, "@URL@"
Install Files: *.*, files, $TARGETDIR$ ; media=BLK\, header=0000000A
Does File/Folder Exist: E1, "$DATADIR$bin\a.txt", TRUE
Does File/Folder Exist: E2, "$DATADIR$bin\deep\b.txt", TRUE
Does File/Folder Exist: E3, "$DATADIR$BLK\rest.txt", TRUE
Does File/Folder Exist: E4, "$DATADIR$BLK\$REVISIONCODE$", TRUE
Does File/Folder Exist: E5, "$DATADIR$BLK.7zip", TRUE
Write to Text File: "@OUT@", "$E1$|$E2$|$E3$|$E4$|$E5$", FALSE
"""
FETCHED = "TRUE|TRUE|TRUE|TRUE|FALSE"  # files in place, marker written, download deleted


@pytest.fixture
def server():
    with LoopbackServer() as s:
        yield s


def web_setup(make_setup, tmp_path, server, url_path="/BLK.7zip", **serve):
    """A web build whose block BLK the server offers at `url_path` (with the
    server's per-file behaviour in `serve`); returns the setup and its out file."""
    out = tmp_path / "out.txt"
    script = SCRIPT.replace("@OUT@", winpath(out)).replace("@URL@", server.url(url_path))
    # Data that does not compress, so that the archive is long enough to be cut short.
    files = dict(BLOCK_FILES, **{"blk/noise.bin": random.Random(7).randbytes(64 * 1024)})
    s = make_setup(script, header=web_header(), files=files, extra=WEB_EXTRA)
    server.add("/BLK.7zip", (s.folder / "web" / "BLK.7zip").read_bytes(), **serve)
    return s, out


def gets(server):
    return [r for r in server.log if r["method"] == "GET"]


@pytest.mark.parametrize("engine", ENGINES)
def test_a_web_block_is_downloaded_once(make_setup, tmp_path, server, engine):
    s, out = web_setup(make_setup, tmp_path, server)
    log = tmp_path / "w.log"
    r = s.run(f"/S /l={winpath(log)}", env=ENGINES[engine])
    assert r.returncode == 0, r.stdout + r.stderr + read_trace(log)
    assert results(out) == [FETCHED]
    assert len(gets(server)) == 1
    # The block is complete in the data folder: a later run downloads nothing.
    out.unlink()
    r = s.run("/S", env=ENGINES[engine])
    assert r.returncode == 0, r.stdout + r.stderr
    assert results(out) == [FETCHED]
    assert len(gets(server)) == 1


@pytest.mark.parametrize("engine", ENGINES)
@pytest.mark.parametrize("case", ["missing", "unauthorized", "cut"])
def test_a_silent_run_ends_with_the_download_error(make_setup, tmp_path, server, engine, case):
    """A missing file (404), a refused one (401) or a transfer cut short is a failed
    download, never an archive handed on to extraction: the silent run ends with
    the download error."""
    if case == "cut":
        s, out = web_setup(make_setup, tmp_path, server, cut=[4000] * 8)  # every try cut short
    elif case == "unauthorized":
        s, out = web_setup(make_setup, tmp_path, server, auth=("user", "secret"))
    else:
        s, out = web_setup(make_setup, tmp_path, server, url_path="/missing.7zip")
    log = tmp_path / "f.log"
    r = s.run(f"/S /l={winpath(log)}", env=ENGINES[engine])
    assert r.returncode == 1603
    assert not out.exists()
    trace = read_trace(log)
    assert DOWNLOAD_FAILED in trace
    assert EXTRACT_FAILED not in trace


@pytest.mark.parametrize("engine, button", [("system", "OK"), ("http", "Yes")])
def test_a_cut_download_is_tried_again_from_the_retry_form(make_setup, tmp_path, server, driver, engine, button):
    """The first transfer is cut after 5000 bytes. With the system downloader the
    form offers to resume (OK); with the HTTP client it offers a proxy (Yes), and
    the HTTP client resumes 2048 bytes before the end of what it has."""
    s, out = web_setup(make_setup, tmp_path, server, cut=[5000])
    run = s.start("", env=ENGINES[engine])
    try:
        form = driver.wait_window("Retry Download?", timeout=60, pid=run.pid)
        driver.click(form, button)
        r = run.wait(120)
    finally:
        run.stop()
    assert r.returncode == 0, r.stdout + r.stderr
    assert results(out) == [FETCHED]
    ranges = [g["range"] for g in gets(server)]
    assert len(ranges) == 2
    if engine == "http":
        assert ranges == [None, "bytes=2952-"]


def test_a_plugin_library_arrives_in_its_web_block(make_setup, tmp_path, server):
    """A plug-in line of a web build fetches its block first; the library is taken
    from the block's folder in the data folder."""
    out = tmp_path / "out.txt"
    files = dict(BLOCK_FILES)
    files["blk/testplugin.dll"] = TESTPLUGIN.read_bytes()
    script = (f'Web Media Block: BLK, "{server.url("/BLK.7zip")}"\n'
              'Test Plugin: "ok MARK,from-web", "testplugin.dll"; media=BLK\\\n'
              f'Write to Text File: "{winpath(out)}", "$MARK$", FALSE\n')
    s = make_setup(script, header=web_header(), files=files, extra=WEB_EXTRA + "plugin: Test Plugin\n")
    server.add("/BLK.7zip", (s.folder / "web" / "BLK.7zip").read_bytes())
    log = tmp_path / "p.log"
    r = s.run(f"/S /l={winpath(log)}")
    assert r.returncode == 0, r.stdout + r.stderr + read_trace(log)
    assert results(out) == ["from-web"]
    assert len(gets(server)) == 1


WEB_PRODUCT = "{7E57AAAA-0000-4000-8000-0000000000AB}"


def test_a_web_build_installs_its_package_from_a_downloaded_block(make_setup, tmp_path, server, wine_env):
    """The package's uncompressed sources travel in a web block: the package-bound
    line fetches the block into the data folder (the engine cache), and Apply
    Changes installs from there; nothing of the package's files ships beside the setup."""
    out = tmp_path / "out.txt"
    script = (f'Web Media Block: PKG, "{server.url("/PKG.7zip")}"\n'
              'Install Files: *.*, files, $TARGETDIR$ ; media=PKG\\, header=0000000A\n'
              'Apply Changes: , RESULT, TRUE, FALSE\n'
              f'Write to Text File: "{winpath(out)}", "$RESULT$", FALSE\n')
    header = web_header().replace("{6D1A2F4E-3B5C-4E21-9A7D-1C2B3A4D5E6F}", WEB_PRODUCT)
    files = {"w.wxs": package_wxs(WEB_PRODUCT, "Web Product", "w.txt"), "w.txt": "web payload\r\n",
             "pkg/w.txt": "web payload\r\n"}
    extra = 'buildmode: 2\nwebblock: PKG, pkg\nmediafile: PKG, w.txt, "Tarnwickdale Web Product"\n'
    s = make_setup(script, header=header, package="w.wxs", files=files, extra=extra)
    shutil.rmtree(s.folder / "data" / "Tarnwickdale Web Product")  # only the block brings the file
    server.add("/PKG.7zip", (s.folder / "web" / "PKG.7zip").read_bytes())
    log = tmp_path / "i.log"
    try:
        r = s.run(f"/S /l={winpath(log)}", timeout=300)
        assert r.returncode == 0, r.stdout + r.stderr + read_trace(log)
        assert results(out) == ["COMPLETE"], read_trace(log)
        assert product_installed(wine_env, WEB_PRODUCT)
        installed = Path(wine_env["WINEPREFIX"]) / "drive_c" / "Program Files (x86)" / "Tarnwickdale Web Product"
        if not installed.exists():
            installed = installed.parent.parent / "Program Files" / "Tarnwickdale Web Product"
        assert (installed / "w.txt").read_bytes() == b"web payload\r\n"
        assert len(gets(server)) == 1
    finally:
        remove_product(wine_env, WEB_PRODUCT)
