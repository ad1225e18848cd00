"""ODBC drivers and data sources through the package: `Install ODBC Driver` and
`Create ODBC DSN` lines do nothing themselves; they mark themselves reached (and
the driver line exports its parameter), and the package's components for the
driver and the data source, conditioned on the lines' reached-properties, let
Wine's Windows Installer register them with Wine's ODBC installer library. The
driver is a stand-in of our own (testtools/tarnodbc.dll) whose setup entry records
the data source as a driver's setup would.

wixl writes no ODBC tables, so the test adds the ODBCDriver and ODBCDataSource rows
and the two ODBC actions to the packed package (and to its copy among the setup's
sources) with msibuild, as the .NET tests do for their assembly tables."""
import re
import subprocess

import pytest

from conftest import BUILD, DEFAULT_HEADER, EXAMPLE_PRODUCT, package_wxs, product_installed, remove_product, winpath

PRODUCT = "{2C4E6A8B-1D3F-4A5C-8E7B-9F0A1B2C3D4E}"
HEADER = "0000000A"
DSN_HEADER = "0000000B"
DRIVER = "Tarn Test Driver"
SOURCE = "Tarn Test Source"
ODBC_DRIVER_FILE = BUILD / "win32" / "testtools" / "tarnodbc.dll"

WXS = package_wxs(PRODUCT, "Odbc Product", "main.txt", components=[
    ("ODBCDRV", f"""
            <File Id="ODBCDRV" Source="tarnodbc.dll" KeyPath="yes" />
            <RegistryValue Root="HKLM" Key="Software\\Tarnwickdale Test\\Odbc" Name="Parameter" Type="string"
                           Value="[P{HEADER}_1]" />"""),
    ("ODBCDSN", f"""
            <RegistryValue Root="HKLM" Key="Software\\Tarnwickdale Test\\Odbc" Name="Source" Type="string"
                           Value="{SOURCE}" KeyPath="yes" />"""),
])

ODBC_DRIVER_IDT = ("Driver\tComponent_\tDescription\tFile_\tFile_Setup\r\n"
                   "s72\ts72\ts255\ts72\tS72\r\n"
                   "ODBCDriver\tDriver\r\n"
                   f"TarnDriver\tODBCDRV\t{DRIVER}\tODBCDRV\tODBCDRV\r\n")
ODBC_SOURCE_IDT = ("DataSource\tComponent_\tDescription\tDriverDescription\tRegistration\r\n"
                   "s72\ts72\ts255\ts255\ti2\r\n"
                   "ODBCDataSource\tDataSource\r\n"
                   f"TarnSource\tODBCDSN\t{SOURCE}\t{DRIVER}\t0\r\n")  # 0: for the machine
# The standard places of the two actions in the execute sequence.
ODBC_ACTIONS = "RemoveODBC\t\t2400\r\nInstallODBC\t\t5400\r\n"

SCRIPT = f"""
If: REMOVE, 0, TRUE, FALSE
  Apply Changes: , RESULT, FALSE, TRUE
  Write to Text File: $OUT$, "removed $RESULT$", FALSE
  Terminate Install:
End
Set Variable: ODBC, "$ODBC$"
If: ODBC, 0, YES, FALSE
  Install ODBC Driver: "{DRIVER}", driver, setup, "$TARGETDIR$Odbc" ; header={HEADER}
  Create ODBC DSN: "{SOURCE}" ; header={DSN_HEADER}
End
Apply Changes: , RESULT, TRUE, FALSE
Write to Text File: $OUT$, "$RESULT$", FALSE
"""


def add_odbc_tables(msi, work):
    """ODBCDriver and ODBCDataSource rows and the ODBC actions into a built package."""
    work.mkdir(exist_ok=True)
    seq = subprocess.run(["msiinfo", "export", str(msi), "InstallExecuteSequence"], capture_output=True, text=True,
                         check=True).stdout.replace("\r\n", "\n").replace("\n", "\r\n")
    (work / "InstallExecuteSequence.idt").write_text(seq + ODBC_ACTIONS, newline="")
    (work / "ODBCDriver.idt").write_text(ODBC_DRIVER_IDT, newline="")
    (work / "ODBCDataSource.idt").write_text(ODBC_SOURCE_IDT, newline="")
    for idt in ("InstallExecuteSequence.idt", "ODBCDriver.idt", "ODBCDataSource.idt"):
        subprocess.run(["msibuild", str(msi.resolve()), "-i", idt], cwd=work, check=True, capture_output=True)


def reg_query(env, key, value=None):
    args = ["wine", "reg", "query", key] + (["/v", value] if value else []) + ["/reg:32"]
    r = subprocess.run(args, env=env, capture_output=True, text=True)
    if r.returncode != 0:
        return None
    if value is None:
        return r.stdout
    for line in r.stdout.splitlines():
        m = re.match(r"\s*(.*?)\s+(REG_[A-Z_]+)(?:\s+(.*))?$", line)  # names may hold blanks
        if m and m.group(1).lower() == value.lower():
            return m.group(3) or ""
    return None


DRIVER_KEY = "HKLM\\SOFTWARE\\ODBC\\ODBCINST.INI\\" + DRIVER
DRIVERS_KEY = "HKLM\\SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers"
PARAM_KEY = "HKLM\\Software\\Tarnwickdale Test\\Odbc"
SOURCE_KEY = "HKLM\\SOFTWARE\\ODBC\\ODBC.INI\\" + SOURCE
SOURCES_KEY = "HKLM\\SOFTWARE\\ODBC\\ODBC.INI\\ODBC Data Sources"


def clear_odbc(env):
    """What a failed run may have left: the product, the driver and data source
    registrations, the parameter's value."""
    remove_product(env, PRODUCT)
    for key, value in ((DRIVER_KEY, None), (DRIVERS_KEY, DRIVER), (SOURCE_KEY, None), (SOURCES_KEY, SOURCE),
                       (PARAM_KEY, None)):
        subprocess.run(["wine", "reg", "delete", key] + (["/v", value] if value else []) + ["/f", "/reg:32"], env=env,
                       capture_output=True)


@pytest.fixture
def odbc_product(wine_env):
    clear_odbc(wine_env)
    yield PRODUCT
    clear_odbc(wine_env)


@pytest.mark.parametrize("reached", [True, False], ids=["line reached", "line skipped"])
def test_install_odbc_driver_registers_the_driver_only_when_its_line_was_reached(make_setup, odbc_product, wine_env,
                                                                                 tmp_path, reached):
    out = tmp_path / "out.txt"
    s = make_setup(SCRIPT, header=DEFAULT_HEADER.replace(EXAMPLE_PRODUCT, odbc_product), package="odbc.wxs",
                   files={"odbc.wxs": WXS, "main.txt": "main\n", "tarnodbc.dll": ODBC_DRIVER_FILE.read_bytes()},
                   extra=f'componentcondition: ODBCDRV, "A{HEADER} = ""TRUE"""\n'
                         f'componentcondition: ODBCDSN, "A{DSN_HEADER} = ""TRUE"""\n')
    for msi in (s.folder / "setup.msi", s.folder / "data" / "setup.msi"):
        add_odbc_tables(msi, tmp_path / "idt")
    target = "C:\\tarn-e2e-odbc\\"
    log = tmp_path / "odbc.log"
    logged = {"TARN_ODBC_LOG": winpath(log)}
    base = f'/S OUT={winpath(out)} OVERRIDECACHE={winpath(tmp_path / "cache")}'
    r = s.run(f'{base} "TARGETDIR={target}" ODBC={"YES" if reached else "NO"}', timeout=300, env=logged)
    assert r.returncode == 0, r.stdout + r.stderr
    assert out.read_text().strip() == "COMPLETE"
    assert product_installed(wine_env, odbc_product)
    if reached:
        # Registered by the ODBC installer library: the driver's key and its entry in the list.
        driver = reg_query(wine_env, DRIVER_KEY, "Driver")
        assert driver is not None and driver.lower().endswith("\\tarnwickdale odbc product\\tarnodbc.dll"), driver
        assert reg_query(wine_env, DRIVER_KEY, "Setup") == driver
        assert reg_query(wine_env, DRIVERS_KEY, DRIVER) == "Installed"
        # The line's parameter reached the package as its parameter property.
        assert reg_query(wine_env, PARAM_KEY, "Parameter") == target + "Odbc"
        # The data source, added by the driver's setup entry (the installer library hands
        # the machine-wide request on as the plain "add", 1, with the system mode set).
        assert log.read_text().splitlines() == [
            f"ConfigDSN request=1 driver={DRIVER} attributes=DSN={SOURCE} ok=1"]
        assert reg_query(wine_env, SOURCES_KEY, SOURCE) == DRIVER
        assert reg_query(wine_env, SOURCE_KEY, "Driver") == driver
    else:
        assert reg_query(wine_env, DRIVER_KEY) is None
        assert reg_query(wine_env, DRIVERS_KEY, DRIVER) is None
        assert reg_query(wine_env, PARAM_KEY, "Parameter") is None
        assert reg_query(wine_env, SOURCES_KEY, SOURCE) is None
        assert not log.exists(), "no data source to add"

    # Removed by the setup itself, as its uninstall entry does.
    r = s.run(f"{base} REMOVE=TRUE", timeout=300, env=logged)
    assert r.returncode == 0, r.stdout + r.stderr
    assert out.read_text().strip().splitlines()[-1] == "removed COMPLETE"
    remove_product(wine_env, odbc_product)
    assert not product_installed(wine_env, odbc_product)
    assert reg_query(wine_env, DRIVER_KEY) is None, "removing the product unregisters the driver"
    assert reg_query(wine_env, DRIVERS_KEY, DRIVER) is None
    # The data source is not checked here: Wine's RemoveODBC unregisters the driver
    # before it asks the driver's setup entry to remove the data source, which it
    # then no longer finds (the entry is never called); the fixture clears it.
