"""Data and registry commands through packed setups under Wine: the scripts write
their results with Write to Text File and the tests compare the file."""
import subprocess
import uuid

from conftest import winpath


def run_script(make_setup, tmp_path, script, **subst):
    out = tmp_path / "out.txt"
    subst["OUT"] = winpath(out)
    for k, v in subst.items():
        script = script.replace(f"@{k}@", v)
    s = make_setup(script)
    r = s.run("/S")
    assert r.returncode == 0, r.stdout + r.stderr
    data = out.read_bytes()
    assert data.endswith(b"\r\n")
    return data.decode("latin-1").split("\r\n")[:-1]


DATA_SCRIPT = r"""
Set Variable: SRC, "C:\Dir\File.txt"
Parse String: $SRC$, \, LEFT, RIGHT, 1, FALSE, FALSE
Write to Text File: "@OUT@", "parse=$LEFT$|$RIGHT$", FALSE
Parse String: abcdef, 2, L2, R2, 3, FALSE, FALSE
Write to Text File: "@OUT@", "count=$L2$|$R2$", FALSE
Mathematics: -7, 2, 3, Q
Mathematics: -7, 2, 4, M
Mathematics: 7, 0, 3, Z
Mathematics: 65, , 12, CH
Mathematics: -9223372036854775808, -1, 3, BIG
Write to Text File: "@OUT@", "math=$Q$|$M$|$Z$|$CH$|$BIG$", FALSE
Set Variable: P, "C:\A\B\archive.tar.gz"
Extract Path: P, 2
Set Variable: P4, "C:\A\B\file.txt"
Extract Path: P4, 4
Write to Text File: "@OUT@", "extract=$P$|$P4$", FALSE
Set Variable: T, "Hello hello"
Replace String: T, hello, bye, TRUE, TRUE
Convert Case: T, TRUE
Write to Text File: "@OUT@", "replace=$T$", FALSE
Read from Text File: "@IN@", L1, E1
Read from Text File: "#READALL\@IN@", REST, E2
Replace String: REST, $NEWLINE$, +, FALSE, TRUE
Write to Text File: "@OUT@", "read=$L1$|$E1$|$REST$|$E2$", FALSE
Get Environment: TARN_E2E_UNDEFINED, ENV
Write to Text File: "@OUT@", "env=$ENV$", FALSE
Get Temporary File: TMPF
Extract Path: TMPF, 0
Parse String: $TMPF$, 3, PREFIX, , 2, FALSE, FALSE
Write to Text File: "@OUT@", "temp=$PREFIX$", FALSE
Write to Text File: "@OUT@", "top", TRUE
"""


def test_data_commands_write_their_results(make_setup, tmp_path):
    src = tmp_path / "in.txt"
    src.write_bytes(b"first\r\nsecond\r\nthird\r\n")
    lines = run_script(make_setup, tmp_path, DATA_SCRIPT, IN=winpath(src))
    assert lines == [
        "top",
        r"parse=C:\Dir|File.txt",
        "count=abcd|ef",
        "math=-3|-1||A|-9223372036854775808",
        "extract=gz|C:\\A\\",
        "replace=BYE BYE",
        "read=first|FALSE|second+third|TRUE",
        "env=%TARN_E2E_UNDEFINED%",
        "temp=oru",
    ]


def reg(env, *args):
    return subprocess.run(["wine", "reg", *args], env=env, capture_output=True, text=True)


def reg_import(env, tmp_path, view, text):
    f = tmp_path / f"seed{view}.reg"
    f.write_bytes(("REGEDIT4\r\n\r\n" + text).encode("latin-1"))
    r = reg(env, "import", winpath(f), f"/reg:{view}")
    assert r.returncode == 0, r.stdout + r.stderr


REGISTRY_SCRIPT = r"""
Read Registry: R32, 2, "@KEY@", Bits
Set 64 Bit Mode: , , TRUE
Read Registry: R64, 2, "@KEY@", Bits
Check Registry: C, 2, "@KEY@", Missing
Delete Registry: 2, "@KEY@", , TRUE
Check Registry: GONE64, 2, "@KEY@\Sub", x
Set 64 Bit Mode: TRUE, ,
Read Registry: AFTER32, 2, "@KEY@", Bits
Read Registry: EXP, 1, "@KEY@", Path
Read Registry: NUM, 1, "@KEY@", Num
Check Registry: NOKEY, 1, "@KEY@\Missing", Path
Delete Registry: 2, "@KEY@", , TRUE
Delete Registry: 1, "@KEY@", , TRUE
Check Registry: GONE32, 2, "@KEY@", Bits
Check Registry: GONEU, 1, "@KEY@", Num
Write to Text File: "@OUT@", "reg=$R32$|$R64$|$C$|$GONE64$|$AFTER32$|$EXP$|$NUM$|$NOKEY$", FALSE
Write to Text File: "@OUT@", "gone=$GONE32$|$GONEU$", FALSE
"""


def test_read_registry_in_both_views(make_setup, tmp_path, wine_env):
    key = "Software\\TarnwickdaleTests\\E2E" + uuid.uuid4().hex
    expand = ",".join(f"{b:02x}" for b in b"%SystemRoot%\\x\0")
    reg_import(wine_env, tmp_path, 32, f'[HKEY_LOCAL_MACHINE\\{key}]\r\n"Bits"="32"\r\n')
    reg_import(wine_env, tmp_path, 64,
               f'[HKEY_LOCAL_MACHINE\\{key}]\r\n"Bits"="64"\r\n\r\n[HKEY_LOCAL_MACHINE\\{key}\\Sub]\r\n"x"="1"\r\n\r\n'
               f'[HKEY_CURRENT_USER\\{key}]\r\n"Path"=hex(2):{expand}\r\n"Num"=dword:ffffffff\r\n')
    clean = False
    try:
        lines = run_script(make_setup, tmp_path, REGISTRY_SCRIPT, KEY=key)
        # 64-bit mode reads and deletes (with its subkey) the 64-bit view; outside it the 32-bit view.
        assert lines == ["reg=32|64|NO$VALUE|NO$KEY|32|%SystemRoot%\\x|-1|NO$KEY", "gone=NO$KEY|NO$KEY"]
        clean = True
    finally:
        if not clean:
            for view in ("/reg:32", "/reg:64"):
                reg(wine_env, "delete", "HKLM\\" + key, "/f", view)
            reg(wine_env, "delete", "HKCU\\" + key, "/f")


def test_bad_integer_and_empty_registry_key_are_run_time_errors(make_setup, tmp_path):
    out = tmp_path / "after.txt"
    s = make_setup(f'Comment: x\nParse String: abc, b, L, R, first, FALSE, FALSE\n'
                   f'Write to Text File: "{winpath(out)}", not reached, FALSE\n')
    r = s.run("", close_boxes=True)
    assert r.returncode == 1603
    assert ('Runtime error in setup script:\n\nLine 2: Parameter 5 of "Parse String" is not an integer: "first"'
            in r.stdout), r.stdout
    assert not out.exists()
    # A key path that expanded to nothing never reaches the root key.
    s = make_setup("Set Variable: SUBKEY, \nDelete Registry: 1, $SUBKEY$\\, , TRUE\n")
    r = s.run("", close_boxes=True)
    assert r.returncode == 1603
    assert 'Line 2: "Delete Registry" refused: the key path "$SUBKEY$\\" is empty after expansion' in r.stdout, r.stdout


def test_hostile_registry_paths_never_reach_another_key(make_setup, tmp_path, wine_env):
    # The registry API counts names in 16 bits: a key path of 65,536 + k characters
    # used to act on the key named by its first k characters (here our own key, so a
    # regression deletes only that), and a component that expanded to nothing used to
    # shift the path to the key above.
    key = "Software\\TarnWipe" + uuid.uuid4().hex[:8]
    reg_import(wine_env, tmp_path, 32, f'[HKEY_CURRENT_USER\\{key}\\Keep]\r\n"v"="1"\r\n')
    wrapped = key + "\\" + "a" * (65536 - 1)  # 65,536 + len(key) characters
    try:
        for path, reason in [
            (wrapped, "characters long"),
            (key + "\\Keep\\$SUB$", 'component "$SUB$" expanded to nothing'),
            (key + "\\$SUB$\\Keep", 'component "$SUB$" expanded to nothing'),
        ]:
            s = make_setup(f'Set Variable: SUB, \nDelete Registry: 1, "{path}", , TRUE\n')
            r = s.run("", close_boxes=True)
            assert r.returncode == 1603, r.stdout
            assert f'Line 2: "Delete Registry" refused: the key path "{path[:40]}' in r.stdout, r.stdout[:300]
            assert reason in r.stdout, r.stdout[-300:]
            assert reg(wine_env, "query", f"HKCU\\{key}\\Keep", "/v", "v").returncode == 0, path[:40]
        lines = run_script(make_setup, tmp_path, f"""
Check Registry: LONG, 1, "{wrapped}", v
Check Registry: LONGVALUE, 1, "{key}\\Keep", "{"v" * 16384}"
Check Registry: FINE, 1, "{key}\\Keep", v
Write to Text File: "@OUT@", "$LONG$|$LONGVALUE$|$FINE$", FALSE
""")
        assert lines == ["NO$KEY|NO$VALUE|1"]
    finally:
        reg(wine_env, "delete", "HKCU\\" + key, "/f")


def test_setups_writing_one_text_file_together_lose_no_line(make_setup, tmp_path):
    out = tmp_path / "shared.txt"
    s = make_setup(f"""
Set Variable: N, 0
Label: again
Mathematics: $N$, 1, 0, N
Write to Text File: "{winpath(out)}", "line $N$", FALSE
If: N, 0, 20, TRUE
  GoTo Label: again
End
""")
    r = s.run("/S", parallel=5, timeout=300)
    assert r.returncode == 0, r.stdout
    lines = out.read_bytes().decode().split("\r\n")[:-1]
    assert len(lines) == 100, len(lines)
    assert sorted(set(lines), key=lambda l: int(l.split()[1])) == [f"line {i}" for i in range(1, 21)]
