"""The two download engines under Wine, run through the fetch tool (tarnfetch.exe)
against the loopback server of tests/e2e/httpserver.py: whole files, resumed and
cut transfers, servers that ignore ranges or refuse the request, credentials in
the URL, a proxy, the download worker's URL list, and the two retry forms clicked
by the window driver."""
import os
import random
import subprocess
from pathlib import Path

import pytest

from conftest import BUILD, Running, winpath
from httpserver import LoopbackServer

TARNFETCH = BUILD / "win32" / "testtools" / "tarnfetch.exe"
SIGNATURE = b"7z\xbc\xaf\x27\x1c"
ENGINES = {"system": [], "http": ["--http"]}


def archive(size, seed=1):
    """`size` bytes that start like a web media archive."""
    return SIGNATURE + random.Random(seed).randbytes(size - len(SIGNATURE))


class Fetched:
    def __init__(self, proc):
        self.out = proc.stdout
        self.lines = proc.stdout.splitlines()
        self.ok = "RESULT OK" in self.lines
        assert self.ok or "RESULT FAIL" in self.lines, proc.stdout + proc.stderr
        self.system_flag = "SYSTEM 1" in self.lines
        self.progress = [line[len("PROGRESS "):] for line in self.lines if line.startswith("PROGRESS ")]
        self.published = next((line[len("PUBLISHED "):] for line in self.lines if line.startswith("PUBLISHED ")),
                              None)


def fetch(env, target, *urls, args=(), overrides=None, timeout=180):
    e = dict(env)
    if overrides:
        e["WINEDLLOVERRIDES"] = e.get("WINEDLLOVERRIDES", "") + ";" + overrides
    proc = subprocess.run(["wine", str(TARNFETCH), *args, winpath(target), *urls], env=e, capture_output=True,
                          text=True, timeout=timeout)
    return Fetched(proc)


@pytest.fixture
def server():
    with LoopbackServer() as s:
        yield s


@pytest.mark.parametrize("engine", ENGINES)
def test_whole_file_arrives_byte_identical(wine_env, server, tmp_path, engine):
    data = archive(300 * 1024)
    server.add("/block.7zip", data)
    target = tmp_path / "cache" / "block.7zip"
    target.parent.mkdir()
    got = fetch(wine_env, target, server.url("/block.7zip"), args=ENGINES[engine])
    assert got.ok, got.out
    assert target.read_bytes() == data
    gets = server.requests("GET")
    assert gets and gets[-1]["range"] is None
    if engine == "http":
        assert not got.system_flag
        head = server.requests("HEAD")
        assert head, "the HTTP client asks for the size first"
        assert gets[-1]["version"] == "HTTP/1.0"
        assert gets[-1]["user_agent"] == "Mozilla/3.0 (compatible)"
        assert got.progress[-1] == "100 307,200 bytes received, 100% complete"
    else:
        assert got.system_flag, "the system downloader stays in use"
        assert gets[-1]["user_agent"] != "Mozilla/3.0 (compatible)", "the system downloader did the work"
        # Status words of the system downloader, the last one at 100 percent.
        assert any(p.startswith("-1 Connecting to") for p in got.progress), got.out
        assert got.progress[-1].startswith("100 "), got.out


def test_cut_transfer_fails_then_resumes_from_the_overlap(wine_env, server, tmp_path):
    data = archive(100 * 1024, seed=2)
    # In pieces with pauses: the resumed transfer reports progress before it ends.
    server.add("/block.7zip", data, cut=[40000], pace=(16384, 0.2))
    target = tmp_path / "block.7zip"
    first = fetch(wine_env, target, server.url("/block.7zip"), args=["--http"])
    assert not first.ok, "a cut transfer is no success"
    assert target.read_bytes() == data[:40000]
    second = fetch(wine_env, target, server.url("/block.7zip"), args=["--http"])
    assert second.ok, second.out
    assert server.requests("GET")[-1]["range"] == "bytes=37952-"
    assert target.read_bytes() == data
    # The percentages count against the size HEAD reported, not existing + HEAD.
    percent, received = second.progress[0].split(" ")[:2]
    received = int(received.replace(",", ""))
    assert received > 37952 and int(percent) == received * 100 // len(data) + 1, second.progress[0]
    assert second.progress[-1] == "100 102,400 bytes received, 100% complete"


@pytest.mark.parametrize("existing, expected_range", [(5000, "bytes=2952-"), (2000, None)])
def test_small_partial_files_start_over(wine_env, server, tmp_path, existing, expected_range):
    data = archive(20000, seed=3)
    server.add("/block.7zip", data)
    target = tmp_path / "block.7zip"
    # The first bytes are right, the tail beyond the overlap is stale and must go.
    target.write_bytes(data[:existing - 100] + b"\0" * 100)
    got = fetch(wine_env, target, server.url("/block.7zip"), args=["--http"])
    assert got.ok, got.out
    assert server.requests("GET")[-1]["range"] == expected_range
    assert target.read_bytes() == data


def test_server_ignoring_range_still_gives_the_right_file(wine_env, server, tmp_path):
    data = archive(100 * 1024, seed=4)
    server.add("/block.7zip", data, ignore_range=True)
    target = tmp_path / "block.7zip"
    target.write_bytes(data[:50000])
    got = fetch(wine_env, target, server.url("/block.7zip"), args=["--http"])
    assert got.ok, got.out
    assert server.requests("GET")[-1]["range"] == "bytes=47952-"
    assert target.read_bytes() == data


def test_range_beyond_the_file_restarts_without_range(wine_env, server, tmp_path):
    data = archive(30000, seed=5)
    server.add("/block.7zip", data)
    target = tmp_path / "block.7zip"
    target.write_bytes(archive(60000, seed=6))  # a longer stale download
    got = fetch(wine_env, target, server.url("/block.7zip"), args=["--http"])
    assert got.ok, got.out
    assert [g["range"] for g in server.requests("GET")] == ["bytes=57952-", None]
    assert target.read_bytes() == data


@pytest.mark.parametrize("engine", ENGINES)
@pytest.mark.parametrize("case", ["missing", "unauthorised", "cut"])
def test_refusals_and_cuts_are_failures(wine_env, server, tmp_path, engine, case):
    data = archive(200 * 1024, seed=7)
    if case == "unauthorised":
        server.add("/block.7zip", data, auth=("bob", "s3cret"))
    elif case == "cut":
        server.add("/block.7zip", data, cut=[70000] * 5)
    target = tmp_path / "block.7zip"
    got = fetch(wine_env, target, server.url("/block.7zip"), args=ENGINES[engine] + ["--no-resume"])
    assert not got.ok, got.out
    if target.exists():
        # Never an error page in place of the archive.
        assert target.read_bytes()[:6] == SIGNATURE and len(target.read_bytes()) < len(data)


@pytest.mark.parametrize("engine", ENGINES)
def test_url_credentials_reach_a_basic_server(wine_env, server, tmp_path, engine):
    data = archive(50000, seed=8)
    server.add("/secure/block.7zip", data, auth=("bob", "s3cret"))
    target = tmp_path / "block.7zip"
    got = fetch(wine_env, target, server.url("/secure/block.7zip", credentials=("bob", "s3cret")),
                args=ENGINES[engine])
    assert got.ok, got.out
    assert target.read_bytes() == data
    assert server.requests("GET")[-1]["authorization"] == "Basic Ym9iOnMzY3JldA=="


def test_proxy_gets_absolute_uris_and_its_credentials(wine_env, server, tmp_path):
    data = archive(40000, seed=9)
    server.add("/web/block.7zip", data)
    server.proxy_auth = ("pu", "pp")
    target = tmp_path / "block.7zip"
    proxy = ["--http", "--proxy", f"127.0.0.1:{server.port}"]
    refused = fetch(wine_env, target, "http://media.invalid/web/block.7zip", args=proxy)
    assert not refused.ok, "407 without proxy credentials"
    got = fetch(wine_env, target, "http://media.invalid/web/block.7zip", args=proxy + ["--proxy-auth", "pu:pp"])
    assert got.ok, got.out
    assert target.read_bytes() == data
    for r in server.requests():
        assert r["absolute"] and r["target"] == "http://media.invalid/web/block.7zip"
    assert server.requests("GET")[-1]["proxy_authorization"] == "Basic cHU6cHA="


def test_without_urlmon_the_http_client_takes_over_for_good(wine_env, server, tmp_path):
    data = archive(30000, seed=10)
    server.add("/block.7zip", data)
    target = tmp_path / "block.7zip"
    got = fetch(wine_env, target, server.url("/block.7zip"), overrides="urlmon=d")
    assert got.ok, got.out
    assert not got.system_flag, "urlmon.dll could not be loaded: the flag is cleared"
    assert server.requests("GET")[-1]["user_agent"] == "Mozilla/3.0 (compatible)"
    assert target.read_bytes() == data


@pytest.mark.parametrize("engine", ENGINES)
def test_worker_tries_each_url_and_publishes_its_status(wine_env, server, tmp_path, engine):
    data = archive(12345, seed=11)
    server.add("/b.7zip", data)
    target = tmp_path / "deep" / "folder" / "block.7zip"
    got = fetch(wine_env, target, server.url("/a.7zip"), server.url("/b.7zip"),
                args=ENGINES[engine] + ["--grab", "Downloading Web Media: Block1"])
    assert got.ok, got.out
    assert target.read_bytes() == data
    paths = [r["path"] for r in server.requests()]
    assert paths[0] == "/a.7zip" and paths[-1] == "/b.7zip" and "/a.7zip" not in paths[paths.index("/b.7zip"):]
    assert got.published.startswith("100 Downloading Web Media: Block1|"), got.published
    if engine == "http":
        assert got.published.endswith("|12,345 bytes received, 100% complete")


@pytest.mark.parametrize("engine", ENGINES)
def test_stop_answer_aborts_the_download(wine_env, server, tmp_path, engine):
    data = archive(8 * 1024 * 1024, seed=12)
    server.add("/big.7zip", data)
    target = tmp_path / "big.7zip"
    got = fetch(wine_env, target, server.url("/big.7zip"), args=ENGINES[engine] + ["--stop-after", "2"])
    assert not got.ok
    assert len([p for p in got.progress]) == 2, got.out


def test_cancel_stops_a_stalled_transfer(wine_env, server, tmp_path):
    data = archive(200 * 1024, seed=13)
    server.add("/slow.7zip", data, stall=50000)
    target = tmp_path / "slow.7zip"
    got = fetch(wine_env, target, server.url("/slow.7zip"),
                args=["--http", "--grab", "Downloading Web Media: Slow", "--cancel-after", "3000"])
    assert not got.ok
    elapsed = int(next(line for line in got.lines if line.startswith("ELAPSED "))[8:])
    # Seen within a second of waiting, long before the one-minute stall limit.
    assert elapsed < 30000, got.out
    assert target.read_bytes() == data[:50000]
    assert got.published == "25 Downloading Web Media: Slow|50,000 bytes received, 25% complete"


def _start_form(wine_env, tmp_path, *args):
    """The fetch tool showing a form, started through tarnrun so that the driver
    looks only at its windows."""
    return Running(" ".join([f'"{winpath(TARNFETCH)}"', *args]), wine_env, tmp_path / "temp")


def _open_form(driver, running):
    return driver.wait_window("Retry Download?", pid=running.pid)


def _texts(driver, hwnd):
    return [c.text for c in driver.controls(hwnd)]


def test_proxy_retry_form(wine_env, driver, tmp_path):
    running = _start_form(wine_env, tmp_path, "--proxy-form", "--proxy", "old.proxy:8080", "--proxy-auth", "u1:p1")
    try:
        w = _open_form(driver, running)
        texts = _texts(driver, w)
        for t in ["&Yes", "&No", " Proxy Information (optional) ", "Proxy &Server:", "Proxy &Port:", "Proxy &User:",
                  "Proxy Pass&word:", "old.proxy", "8080", "u1",
                  "Downloading of installation data from the web has failed. Would you like to try again?"]:
            assert t in texts, (t, texts)
        driver.set_text(w, "Edit#1", "proxy.test")
        driver.set_text(w, "Edit#2", "3128")
        driver.set_text(w, "Edit#3", "alice")
        driver.set_text(w, "Edit#4", "pa ss")
        driver.click(w, "Yes")
        out = running.wait(timeout=60).stdout
    finally:
        running.stop()
    assert "FORM 6 proxy.test|3128|alice|pa ss" in out

    running = _start_form(wine_env, tmp_path, "--proxy-form", "--proxy", "old.proxy:8080")
    try:
        w = _open_form(driver, running)
        driver.set_text(w, "Edit#1", "ignored")
        driver.click(w, "No")
        out = running.wait(timeout=60).stdout
    finally:
        running.stop()
    assert "FORM 7 old.proxy|8080||" in out


@pytest.mark.parametrize("action, expected", [
    ("ok", "FORM 1 RESUME 1"),
    ("newcopy", "FORM 1 RESUME 0"),
    ("cancel", "FORM 2 RESUME 1"),
    ("timer", "FORM 1 RESUME 0"),   # closes by itself, keeping the selection
])
def test_download_retry_form(wine_env, driver, tmp_path, action, expected):
    running = _start_form(wine_env, tmp_path, "--retry-form", "4000" if action == "timer" else "600000")
    try:
        w = _open_form(driver, running)
        texts = _texts(driver, w)
        for t in ["&OK", "&Cancel", "Would you like to:", "Try to &resume the broken download?",
                  "Download a &new copy of the data instead?"]:
            assert t in texts, (t, texts)
        if action in ("newcopy", "timer"):
            driver.check(w, "text=Download a &new copy of the data instead?", 1)
        if action in ("ok", "newcopy"):
            driver.click(w, "OK")
        elif action == "cancel":
            driver.click(w, "Cancel")
        out = running.wait(timeout=60).stdout
    finally:
        running.stop()
    assert expected in out
