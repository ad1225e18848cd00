"""Setup languages under Wine: a setup carrying German and French translation tables
(default language French) picks its language from the user's locale, through the
language form or silently; LOCMODE modes; LANGUAGE set by the script switches the
translations at the next line. The scripts write what they see with Write to Text File."""
import os
import subprocess
from pathlib import Path

import pytest

from conftest import ROOT, TARNRUN, winpath

# An engine built elsewhere, when given.
ENGINE = os.environ.get("TARN_E2E_ENGINE")

SET_GUID = "{5E7A0C11-0000-4000-8000-000000000001}"
SET2_GUID = "{5E7A0C11-0000-4000-8000-000000000002}"


def header(dialog="TRUE", default="French", extra=""):
    return f"""\
[setup]
product: {{6D1A2F4E-3B5C-4E21-9A7D-1C2B3A4D5E6F}}
revision: {{0E9B8C7D-6F5A-4B3C-2D1E-0F9A8B7C6D5E}}
title: Test Product
company: Test Company
version: 1.0
output: setup
languagedialog: {dialog}
defaultlanguage: {default}
{extra}"""


def lines(*entries):
    return "".join(e + "\r\n" for e in entries).encode("latin-1")


# Key list: two Set Variable lines and the localization variable FAREWELL, one slot
# each. The tables hold the texts at the same positions.
SUPPORT = {
    "Test Product.mtx": lines(SET_GUID, "", "PELLAMAR$FAREWELL$PELLAMAR", "", SET2_GUID, ""),
    "translations.Original": lines("", "Hello", "", "Good day", "", "Hello"),
    "translations.German": lines("", "Hallo", "", "Guten Tag", "", "Hallo (2)"),
    "translations.French": lines("", "Bonjour", "", "Bonne journée", "", "Bonjour (2)"),
    "translations.Map": lines("0", "1", "2", "3", "4", "5"),
}

SCRIPT = f"""
Set Variable: GREETING, "@GREETING@" ; id={SET_GUID}
Localization Variable: $FAREWELL$, "Good day"
Write to Text File: "@OUT@", "$LANGUAGE$|$GREETING$|$FAREWELL$", FALSE
"""


def build(make_setup, tmp_path, greeting="Hello", script=SCRIPT, **kw):
    out = tmp_path / "out.txt"
    text = script.replace("@OUT@", winpath(out)).replace("@GREETING@", greeting)
    pack_args = ("--engine", ENGINE) if ENGINE else ()
    return make_setup(text, header=kw.pop("hdr", header()), support=SUPPORT, pack_args=pack_args), out


def run(setup, args, locale, show_form=False):
    """Runs the setup under the given user locale; with show_form the language form is
    answered with OK and its selection printed."""
    setup.temp.mkdir(parents=True, exist_ok=True)
    cmd = ["wine", str(TARNRUN), f"TEMP={winpath(setup.temp)}", f"TMP={winpath(setup.temp)}"]
    if show_form:
        cmd += ["--close-boxes", "--show-combos"]
    env = dict(setup.env)
    env["LC_ALL"] = locale
    env["TARNRUN_CMDLINE"] = f'"{winpath(setup.exe)}"' + (" " + args if args else "")
    r = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=120)
    assert r.stdout.splitlines()[-1] == "EXIT: 0", r.stdout + r.stderr
    return r.stdout


def result(out):
    data = Path(out).read_bytes()
    out.unlink()
    return data.decode("latin-1").rstrip("\r\n").split("|")


@pytest.mark.parametrize(
    "locale, expected",
    [
        ("de_DE.UTF-8", ["German", "Hallo", "Guten Tag"]),  # the user's language is offered
        ("C.UTF-8", ["French", "Bonjour", "Bonne journée"]),  # English user: the default language
    ],
)
def test_silent_run_takes_the_preselected_language(make_setup, tmp_path, locale, expected):
    setup, out = build(make_setup, tmp_path)
    run(setup, "/S", locale)
    assert result(out) == expected


def test_form_preselects_the_users_language(make_setup, tmp_path):
    setup, out = build(make_setup, tmp_path)
    stdout = run(setup, "", "de_DE.UTF-8", show_form=True)
    boxes = [l for l in stdout.splitlines() if l.startswith(("COMBO:", "BOX:"))]
    assert boxes[:2] == [
        "COMBO: German",
        "BOX: Select Setup Language | Please select the language to use during the installation:",
    ], stdout
    assert result(out) == ["German", "Hallo", "Guten Tag"]


def test_without_the_form_the_default_language(make_setup, tmp_path):
    setup, out = build(make_setup, tmp_path, hdr=header(dialog="FALSE"))
    run(setup, "/S", "de_DE.UTF-8")
    assert result(out) == ["French", "Bonjour", "Bonne journée"]


@pytest.mark.parametrize(
    "mode, greeting, expected",
    [
        ("NEWONLY", "Hello", ["German", "Hallo", "Guten Tag"]),
        ("NEWONLY", "Hello, changed after the build", ["German", "Hello, changed after the build", "Guten Tag"]),
        ("VARSONLY", "Hello", ["German", "Hello", "Guten Tag"]),
    ],
)
def test_locmode(make_setup, tmp_path, mode, greeting, expected):
    setup, out = build(make_setup, tmp_path, greeting=greeting, hdr=header(extra=f"compilervar: LOCMODE, {mode}\n"))
    run(setup, "/S", "de_DE.UTF-8")
    assert result(out) == expected


def test_setting_language_switches_at_the_next_line(make_setup, tmp_path):
    script = SCRIPT + f"""
Set Variable: LANGUAGE, French
Set Variable: GREETING, "Hello" ; id={SET2_GUID}
Localization Variable: $FAREWELL$, "Good day"
Write to Text File: "@OUT@", "$LANGUAGE$|$GREETING$|$FAREWELL$", FALSE
"""
    setup, out = build(make_setup, tmp_path, script=script)
    run(setup, "/S", "de_DE.UTF-8")
    data = out.read_bytes().decode("latin-1").split("\r\n")
    assert data[:2] == ["German|Hallo|Guten Tag", "French|Bonjour (2)|Bonne journée"]


def test_language_from_the_command_line(make_setup, tmp_path):
    setup, out = build(make_setup, tmp_path)
    run(setup, "/S LANGUAGE=French", "de_DE.UTF-8")
    assert result(out) == ["French", "Bonjour", "Bonne journée"]
