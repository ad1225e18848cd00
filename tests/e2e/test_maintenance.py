"""Maintenance and upgrade detection against a product really installed by msi.dll,
with the engine cache in a folder of the test's own (OVERRIDECACHE)."""
import re
import subprocess

import pytest

from conftest import package_wxs, product_installed, remove_product, winpath

PRODUCT = "{6D1A2F4E-3B5C-4E21-9A7D-1C2B3A4D5E6F}"
REVISION = "{0E9B8C7D-6F5A-4B3C-2D1E-0F9A8B7C6D5E}"

WXS = package_wxs(PRODUCT, "Test Product", "t.txt", upgrade="{5A4B3C2D-1E0F-4A9B-8C7D-6E5F4A3B2C1E}")

SCRIPT = """\
Write to Text File: $OUT$, "$MAINTENANCE$|$NEEDSUPGRADE$|$KEEP$|$TARGETDIR$|$NEWINSTANCE$", FALSE
Set Variable: KEEP$VOXL$VOXL$TRUE, "$KEEP$+"
"""


def state_file(keep, target="C:\\Old Target\\"):
    lines = ["VOXL-PREDEF-COMPONENT", "Docs", "$", "TRUE", "FALSE", "$", "$", "$", "$",
             "VOXL-PREDEF-COMPONENT", "0", "Docs", "5", "$", target, "TRUE", "Old Menu", "",
             "KEEP", keep, "VOXL64WOW", "Win32", "OVERRIDECACHE", ""]
    return "\r\n".join(lines) + "\r\n"


def install_product(make_setup, env, script):
    """A setup whose package (package code = REVISION) msiexec has installed in the prefix."""
    s = make_setup(script, package="t.wxs", files={"t.wxs": WXS, "t.txt": "payload\n"},
                   extra=f"packagecode: {REVISION}\n")
    subprocess.run(["wine", "msiexec", "/x", PRODUCT, "/qn"], env=env, capture_output=True)
    r = subprocess.run(["wine", "msiexec", "/i", winpath(s.folder / "setup.msi"), "/qn"], env=env,
                       capture_output=True, text=True)
    assert r.returncode == 0, r.stdout + r.stderr
    return s


@pytest.fixture
def installed(make_setup, wine_env):
    yield install_product(make_setup, wine_env, SCRIPT)
    remove_product(wine_env, PRODUCT)


def run_and_read(s, tmp_path, base, extra=""):
    out = tmp_path / "out.txt"
    if out.exists():
        out.unlink()
    r = s.run(f"/S OUT={winpath(out)} OVERRIDECACHE={winpath(base)} {extra}")
    assert r.returncode == 0, r.stdout
    return out.read_text().strip()


def test_same_package_code_is_maintenance_with_the_cached_data(installed, tmp_path):
    base = tmp_path / "cachebase"
    cache = base / REVISION
    cache.mkdir(parents=True)
    (cache / "setup.dat").write_bytes(state_file("old").encode())
    assert run_and_read(installed, tmp_path, base) == "TRUE|FALSE|old|C:\\Old Target\\|TRUE"
    # The persisted variable was updated in the cache at the end of the run.
    assert "KEEP\r\nold+\r\n" in (cache / "setup.dat").read_bytes().decode()
    assert run_and_read(installed, tmp_path, base).split("|")[2] == "old+"


def test_other_package_code_needs_upgrade(installed, tmp_path, make_setup):
    other = make_setup(SCRIPT, header=f"""\
        [setup]
        product: {PRODUCT}
        revision: {{11111111-2222-3333-4444-555555555555}}
        title: Test Product
        version: 2.0
        output: setup
        """)
    base = tmp_path / "cachebase2"
    fields = run_and_read(other, tmp_path, base).split("|")
    assert fields[:2] == ["FALSE", "TRUE"]
    assert fields[2] == "$KEEP$"    # no cached data of this revision: KEEP is not defined
    assert fields[4] == "TRUE"      # NEWINSTANCE: no instance.dat, product found
    # Nothing was installed by this run: the update form writes no cache data file.
    assert not (base / "{11111111-2222-3333-4444-555555555555}" / "setup.dat").exists()


def test_not_installed_is_a_first_installation(make_setup, tmp_path):
    s = make_setup(SCRIPT, header="""\
        [setup]
        product: {7E57AAAA-0000-4000-8000-000000000001}
        revision: {7E57AAAA-0000-4000-8000-000000000002}
        title: Never Installed
        output: setup
        """)
    fields = run_and_read(s, tmp_path, tmp_path / "cb").split("|")
    assert fields[0:2] == ["FALSE", "FALSE"]
    assert fields[3].endswith("Never Installed\\")
    assert fields[4] == "FALSE"
    # OVERRIDECACHE pointed at missing folders; the run persists a variable but installs
    # nothing, so the end of the run leaves only an empty engine cache folder.
    cache = tmp_path / "cb" / "{7E57AAAA-0000-4000-8000-000000000002}"
    assert cache.is_dir() and list(cache.iterdir()) == []


def test_cache_override_folders_are_removed_again(make_setup, tmp_path):
    s = make_setup('Write to Text File: $OUT$, "$OVERRIDECACHE$|$ENGINECACHE$", FALSE\n')
    out = tmp_path / "o.txt"
    base = tmp_path / "a" / "b" / "c"
    assert s.run(f"/S OUT={winpath(out)} OVERRIDECACHE={winpath(base)}").returncode == 0
    assert out.read_text().strip() == (f"{winpath(base)}\\|{winpath(base)}\\"
                                       "{0E9B8C7D-6F5A-4B3C-2D1E-0F9A8B7C6D5E}\\")
    assert not (tmp_path / "a").exists()


def test_impossible_cache_override_becomes_empty(make_setup, tmp_path):
    s = make_setup('Write to Text File: $OUT$, "[$OVERRIDECACHE$]", FALSE\n')
    out = tmp_path / "o.txt"
    r = s.run(f"/S OUT={winpath(out)} OVERRIDECACHE=Q:\\nowhere\\cache")
    assert r.returncode == 0
    assert out.read_text().strip() == "[]"


def test_transform_instance_installs_a_second_instance_beside_the_first(make_setup, wine_env, tmp_path):
    script = ('Write to Text File: $OUT$, "$PRODUCTCODE$|$MAINTENANCE$|$NEWINSTANCE$", FALSE\n'
              "Transform Instance:\n"
              'Write to Text File: $OUT$, "$PRODUCTCODE$|$REVISIONCODE$|$MAINTENANCE$|$NEEDSUPGRADE$", FALSE\n'
              "Apply Changes: , RESULT, TRUE, FALSE\n"
              'Write to Text File: $OUT$, "$RESULT$", FALSE\n')
    s = install_product(make_setup, wine_env, script)
    out, base = tmp_path / "out.txt", tmp_path / "cachebase"
    new_product = None
    try:
        r = s.run(f"/S OUT={winpath(out)} OVERRIDECACHE={winpath(base)}")
        lines = out.read_text().splitlines()
        if len(lines) > 1:
            new_product = lines[1].split("|")[0]
        assert r.returncode == 0, (r.stdout, lines)
        # The installed product (same package) without an instance file of this engine: maintenance, and a new instance may be made.
        assert lines[0] == f"{PRODUCT}|TRUE|TRUE"
        _, new_revision, maintenance, upgrade = lines[1].split("|")
        for guid in (new_product, new_revision):
            assert re.fullmatch(r"\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}", guid), guid
        assert new_product != PRODUCT and new_revision != REVISION
        # Detection ran again with the new identity: nothing of it is installed.
        assert (maintenance, upgrade) == ("FALSE", "FALSE")
        assert lines[2] == "COMPLETE"
        # Both instances are installed side by side; the new one keeps its identity in
        # the engine cache named by its own revision.
        assert product_installed(wine_env, PRODUCT) and product_installed(wine_env, new_product)
        instance = (base / new_revision / "instance.dat").read_text().splitlines()
        assert instance[:2] == [new_product, new_revision]
    finally:
        remove_product(wine_env, PRODUCT)
        if new_product and new_product != PRODUCT:
            remove_product(wine_env, new_product)
            for key in ("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Test Product",
                        "HKLM\\Software\\Corvalotte\\Tarnwickdale\\Ident.Cache\\" + new_product):
                subprocess.run(["wine", "reg", "delete", key, "/f", "/reg:32"], env=wine_env, capture_output=True)
    assert not product_installed(wine_env, new_product)
