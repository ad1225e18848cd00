"""Installing for real: setups built with the packer hand their Windows Installer
package to Wine's msi.dll (Apply Changes), silently, and the product's files,
registry values and registration appear, are repaired and go again.

The example fixture (conftest) keeps the engine cache in the test's folder and removes
the product again after each test, so the shared prefix keeps nothing."""
import subprocess

import pytest

from conftest import DEFAULT_HEADER, EXAMPLE_PRODUCT as EXAMPLE, package_wxs, product_installed, remove_product, winpath

EXAMPLE = "{6D1A2F4E-3B5C-4E21-9A7D-1C2B3A4D5E6F}"
APP_KEY = r"HKLM\Software\Example Company\Hello World"


def reg_value(env, key, name):
    """A registry value of the 32-bit view, or None."""
    r = subprocess.run(["wine", "reg", "query", key, "/v", name, "/reg:32"], env=env, capture_output=True, text=True)
    if r.returncode != 0:
        return None
    for line in r.stdout.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[0].lower() == name.lower():
            return parts[2] if len(parts) == 3 else ""
    return None


def unix(env, winp):
    r = subprocess.run(["winepath", "-u", winp], env=env, capture_output=True, text=True, check=True)
    from pathlib import Path
    return Path(r.stdout.strip())


def test_example_installs_repairs_and_removes_silently(example, wine_env, tmp_path):
    cache = example.cache
    target = "C:\\tarn-e2e-install\\Hello World\\"
    common = "/S"
    result = example.temp / "hello-result.txt"

    def last_line():
        return result.read_text().strip().splitlines()[-1]

    # First installation into the folder the command line chose.
    r = example.run(f'{common} "TARGETDIR={target}"', timeout=300)
    assert r.returncode == 0, r.stdout + r.stderr
    text = last_line()
    assert "INSTALL=COMPLETE" in text and "MAINTENANCE=FALSE" in text, text
    folder = unix(wine_env, target)
    assert (folder / "hello.txt").read_text().startswith("Hello")
    assert (folder / "Extras" / "extras.txt").exists(), "the second feature's file"
    assert reg_value(wine_env, APP_KEY, "Greeting") == "Hello from Hello World"
    assert reg_value(wine_env, APP_KEY, "InstallPath") == target
    assert reg_value(wine_env, r"HKCU\Software\Example Company\Hello World", "Shortcut") is not None
    # Registered for maintenance: the engine's cache and its uninstall entry.
    assert list(cache.rglob("setup.exe")), "the engine cached itself"
    assert product_installed(wine_env, EXAMPLE)

    # Maintenance repairs: a deleted file comes back from the setup's sources.
    (folder / "hello.txt").unlink()
    r = example.run(common, timeout=300)
    assert r.returncode == 0, r.stdout + r.stderr
    text = last_line()
    assert "MAINTENANCE=TRUE" in text and "INSTALL=COMPLETE" in text, text
    assert (folder / "hello.txt").exists(), "the repair restored the file"

    # Removal: files, registry values and the cache go.
    r = example.run(f"{common} REMOVE=TRUE", timeout=300)
    assert r.returncode == 0, r.stdout + r.stderr
    assert last_line().startswith("Removal: COMPLETE"), last_line()
    assert not (folder / "hello.txt").exists()
    assert reg_value(wine_env, APP_KEY, "Greeting") is None
    assert not list(cache.rglob("setup.exe")), "the cache was removed"
    assert not product_installed(wine_env, EXAMPLE)


def test_lines_not_reached_leave_their_components_out(example, wine_env, tmp_path):
    target = "C:\\tarn-e2e-install\\Partial\\"
    r = example.run(f'/S "TARGETDIR={target}" INSTALLEXTRAS=FALSE',
                    timeout=300)
    assert r.returncode == 0, r.stdout + r.stderr
    folder = unix(wine_env, target)
    assert (folder / "hello.txt").exists()
    assert not (folder / "Extras").exists(), "the extras' line was skipped, so was its component"


FAILING_WXS = package_wxs("{7E2B3F5A-4C6D-4F32-8B8E-2D3C4B5E6F70}", "Failing Product", "f.txt")


def test_a_failed_install_reports_error_and_the_exit_code(make_setup, tmp_path):
    out = tmp_path / "out.txt"
    s = make_setup('Apply Changes: , RESULT, TRUE, FALSE\n'
                   'Write to Text File: $OUT$, "$RESULT$|$LASTERROR$|$REBOOTCOMPUTER$", FALSE\n',
                   package="f.wxs", files={"f.wxs": FAILING_WXS, "f.txt": "x\n"})
    # The package's file is missing from the setup's sources: the install fails.
    (s.folder / "data" / "Tarnwickdale Failing Product" / "f.txt").unlink()
    r = s.run(f"/S OUT={winpath(out)} OVERRIDECACHE={winpath(tmp_path / 'cache')}", timeout=300)
    result, error, reboot = out.read_text().strip().split("|")
    assert result == "ERROR"
    assert error and not error.endswith("\n"), error
    assert reboot == "FALSE"
    assert r.returncode == 1603, "a silent deployment sees the failed install"


def test_is_msi_setup_installed(make_setup, example, wine_env, tmp_path):
    out = tmp_path / "out.txt"
    probe = make_setup(f'Is MSI Setup Installed: {EXAMPLE}, A\n'
                       'Is MSI Setup Installed: {00000000-0000-0000-0000-000000000000}, B\n'
                       'Write to Text File: $OUT$, "$A$|$B$", FALSE\n')
    assert probe.run(f"/S OUT={winpath(out)}").returncode == 0
    assert out.read_text().strip().splitlines()[-1] == "FALSE|FALSE"
    r = example.run(f'/S "TARGETDIR=C:\\tarn-e2e-install\\Probe\\"',
                    timeout=300)
    assert r.returncode == 0, r.stdout + r.stderr
    assert probe.run(f"/S OUT={winpath(out)}").returncode == 0
    assert out.read_text().strip().splitlines()[-1] == "TRUE|FALSE"


REBOOT_PRODUCT = "{8F3C4A6B-5D7E-4A43-9C9F-3E4D5C6F7081}"
REBOOT_WXS = package_wxs(REBOOT_PRODUCT, "Reboot Product", "r.txt", extra_component="""
            <RegistryValue Root="HKLM" Key="Software\\Tarnwickdale Test\\Props" Name="Value" Type="string"
                           Value="[P00000002_3]" />""", extra_product="""
    <InstallExecuteSequence><ScheduleReboot After="InstallFinalize" /></InstallExecuteSequence>""")


@pytest.fixture
def reboot_product(wine_env):
    yield REBOOT_PRODUCT
    remove_product(wine_env, REBOOT_PRODUCT)


def test_queued_properties_and_a_required_restart(make_setup, reboot_product, tmp_path):
    """A value with an apostrophe and a line break reaches the package through the
    Property table ("'" travels as "$QUOTE$", the line break as a real one), and a
    package that schedules a reboot reports REBOOT; the silent run exits with 3010."""
    out = tmp_path / "out.txt"
    s = make_setup('Set Variable: V, "L\'aide$NEWLINE$second line"\n'
                   'Write Registry: 2, Software\\Tarnwickdale Test\\Props, Value, String, $V$ ; header=00000002\n'
                   'Apply Changes: , RESULT, TRUE, FALSE\n'
                   'Read Registry: R, 2, Software\\Tarnwickdale Test\\Props, Value\n'
                   'Write to Text File: $OUT$, "$RESULT$|$REBOOTCOMPUTER$|$R$", FALSE\n',
                   header=DEFAULT_HEADER.replace(EXAMPLE, reboot_product),
                   package="r.wxs", files={"r.wxs": REBOOT_WXS, "r.txt": "x\n"})
    r = s.run(f"/S OUT={winpath(out)} OVERRIDECACHE={winpath(tmp_path / 'cache')}", timeout=300)
    result, reboot, value = out.read_text().split("|", 2)
    assert result == "REBOOT"
    assert reboot == "TRUE"
    assert value.rstrip("\r\n").replace("\r\n", "\n") == "L$QUOTE$aide\nsecond line"
    assert r.returncode == 3010, "the restart the package asked for has not been made"


SMALL_PRODUCT = "{7E2B3F5A-4C6D-4F32-8B8E-2D3C4B5E6F70}"


def test_advertise_then_install(make_setup, wine_env, tmp_path):
    """Advertising leaves the product advertised (not installed) and the "__ad" marker
    in the engine cache; installing afterwards installs it and removes the marker."""
    out = tmp_path / "out.txt"
    cache = tmp_path / "cache"
    s = make_setup('Set Variable: STEP, "$STEP$"\n'
                   'If: STEP, 0, ADVERTISE, FALSE\n'
                   '  Apply Changes: , RESULT, FALSE, FALSE\n'
                   'Else\n'
                   '  Apply Changes: , RESULT, TRUE, FALSE\n'
                   'End\n'
                   f'Is MSI Setup Installed: {SMALL_PRODUCT}, INSTALLED\n'
                   'Write to Text File: $OUT$, "$RESULT$|$INSTALLED$", FALSE\n',
                   header=DEFAULT_HEADER.replace(EXAMPLE, SMALL_PRODUCT),
                   package="f.wxs", files={"f.wxs": FAILING_WXS, "f.txt": "x\n"})
    try:
        r = s.run(f"/S OUT={winpath(out)} OVERRIDECACHE={winpath(cache)} STEP=ADVERTISE", timeout=300)
        assert r.returncode == 0, r.stdout
        assert out.read_text().strip().splitlines()[-1] == "COMPLETE|FALSE"
        assert [p for p in cache.rglob("__ad") if p.is_dir()], "the advertise marker"
        r = s.run(f"/S OUT={winpath(out)} OVERRIDECACHE={winpath(cache)} STEP=INSTALL", timeout=300)
        assert r.returncode == 0, r.stdout
        assert out.read_text().strip().splitlines()[-1] == "COMPLETE|TRUE"
        assert not list(cache.rglob("__ad")), "installing removes the marker"
    finally:
        remove_product(wine_env, SMALL_PRODUCT)
