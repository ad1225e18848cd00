"""Progress pages under Wine, read from outside by the window driver: a page shown
without waiting whose Tag 1 bar and status text follow PROGRESS and PROGRESSTEXT as the
script sets them (by Set Variable at once, by other commands before the next line), the marquee style switched on and off by PROGRESSMODE, a confirmed
cancel that the next script line sees as ABORT, and an installation (against the
scripted msi.dll) whose totals beyond 31 bits the page shows once a second and which a
confirmed cancel on the page stops."""
import shutil
import time

from conftest import BUILD, winpath

SUFFIX = " - Tarnwickdale Wizard"
MSI_DOUBLE = BUILD / "win32" / "testtools" / "msi.dll"
BAR, STATUS = "msctls_progress32#1", "Static#1"


def progress_page(caption):
    return ("object F: TPoolTemplate\n  BorderStyle = bsDialog\n"
            f"  Caption = '{caption}'\n  ClientWidth = 400\n  ClientHeight = 120\n"
            "  object Status: TStaticText\n    Left = 10\n    Top = 10\n    Width = 380\n    Height = 17\n"
            "    Tag = 1\n  end\n"
            "  object Bar: TProgressBar\n    Left = 10\n    Top = 40\n    Width = 380\n    Height = 17\n"
            "    Tag = 1\n  end\n"
            "  object Cancel: TButton\n    Left = 310\n    Top = 80\n    Width = 75\n    Height = 25\n"
            "    Caption = 'Cancel'\n    Tag = 3\n  end\n"
            "end\n")


def gate(step):
    """Script lines that report `step` in OUT, then wait until GATE reads `step`."""
    return (f'Write to Text File: "$OUT$", "{step}", FALSE\n'
            f"Label: wait{step}\n"
            'Read from Text File: "$GATE$", LINE, EOF\n'
            f"If: LINE, 0, {step}, TRUE\n  GoTo Label: wait{step}\nEnd\n")


def wait_for_line(path, text, timeout=30):
    end = time.time() + timeout
    while time.time() < end:
        if path.exists() and text in path.read_text().splitlines():
            return
        time.sleep(0.1)
    raise AssertionError(f"{text!r} never reached {path}: {path.read_text() if path.exists() else '(none)'}")


def wait_for(read, want, timeout=10):
    """Polls `read()` until it answers `want` (the page shows changes within a tick)."""
    end = time.time() + timeout
    got = read()
    while got != want and time.time() < end:
        time.sleep(0.2)
        got = read()
    return got


def test_the_bar_and_status_text_follow_the_script(make_setup, driver, tmp_path):
    out, gate_file = tmp_path / "steps.txt", tmp_path / "gate.txt"
    script = ("Display Dialog: P, RP, FALSE, , , \n"
              "Set Variable: PROGRESS, 50\n"
              "Set Variable: PROGRESSTEXT, Copying\n"
              + gate("one") +
              "Set Variable: PROGRESSMODE, MARQUEE\n"
              "Set Variable: PROGRESS, 60\n"
              + gate("two") +
              "Set Variable: PROGRESSMODE, NORMAL\n"
              "Set Variable: PROGRESSTEXT, Registering\n"
              "Set Variable: PROGRESS, 70\n"
              + gate("three") +
              # Not Set Variable: the loop shows the change before the next line.
              'Read from Text File: "$PFILE$", PROGRESS, EOF\n'
              + gate("four") +
              "Hide Dialog:\n")
    s = make_setup(script, files={"P.txt": progress_page("Installing")}, extra="form: P.txt\n")
    gate_file.write_text("none\r\n")
    pfile = tmp_path / "progress.txt"
    pfile.write_text("85\r\n")
    run = s.start(f"OUT={winpath(out)} GATE={winpath(gate_file)} PFILE={winpath(pfile)}")
    w = driver.wait_window("Installing" + SUFFIX, pid=run.pid)
    steps = [("one", (50, 0, 100, False), "Copying"),
             # The marquee animates by itself: the position set meanwhile is not shown.
             ("two", (50, 0, 100, True), "Copying"),
             ("three", (70, 0, 100, False), "Registering"),
             ("four", (85, 0, 100, False), "Registering")]
    for step, bar, text in steps:
        wait_for_line(out, step)
        assert driver.progress(w, BAR) == bar, step
        assert driver.text(w, STATUS) == text, step
        gate_file.write_text(step + "\r\n")
    r = run.wait(120)
    assert r.returncode == 0, r.stdout + r.stderr


def test_a_confirmed_cancel_sets_abort_for_the_next_line(make_setup, driver, tmp_path):
    # The script computes in a loop whose lines never stand at a multiple of 314 while
    # the page is shown: its window must stay alive, and the cancel must reach it.
    out = tmp_path / "abort.txt"
    script = ("Display Dialog: P, RP, FALSE, , , \n"
              'Write to Text File: "$OUT$", "shown $ABORT$", FALSE\n'
              "Label: spin\n"
              "Set Variable: N, x\n"
              "If: ABORT, 0, TRUE, FALSE\n  GoTo Label: done\nEnd\n"
              "GoTo Label: spin\n"
              "Label: done\n"
              'Write to Text File: "$OUT$", "aborted $ABORT$", FALSE\n'
              "Hide Dialog:\n")
    s = make_setup(script, files={"P.txt": progress_page("Working")}, extra="form: P.txt\n")
    run = s.start(f"OUT={winpath(out)}")
    w = driver.wait_window("Working" + SUFFIX, pid=run.pid)
    wait_for_line(out, "shown FALSE")
    driver.click(w, "Cancel")  # busy: the question is modal inside the click
    text = driver.answer_box("Tarnwickdale Wizard", "&Yes", pid=run.pid)
    assert "cancel" in text.lower()
    r = run.wait(120)
    assert r.returncode == 0, r.stdout + r.stderr
    assert out.read_text().splitlines() == ["shown FALSE", "aborted TRUE"]


def test_an_installation_shows_its_progress_and_is_cancelled_from_the_page(make_setup, driver, tmp_path):
    # The scripted msi.dll reports a total of five thousand million and half of it, then
    # keeps reporting while it waits: the page shows the numbers divided by 1024 within a
    # tick, and a confirmed cancel reaches the installer through VOXL_thCancelled.
    assert MSI_DOUBLE.is_file(), "build/win32 lacks testtools/msi.dll"
    out = tmp_path / "install.txt"
    script = ("Display Dialog: P, RP, FALSE, , , \n"
              "Apply Changes: , RESULT, TRUE, FALSE\n"
              'Write to Text File: "$OUT$", "$RESULT$|$ABORT$", FALSE\n'
              "Hide Dialog:\n")
    s = make_setup(script, files={"P.txt": progress_page("Installing")}, extra="form: P.txt\n")
    shutil.copy(MSI_DOUBLE, s.folder / "msi.dll")
    msi_script, record = tmp_path / "msi-script.txt", tmp_path / "msi-record.txt"
    msi_script.write_text("message 0x0A000000 1: 0 2: 5000000000 3: 0 4: 0 \n"
                          "message 0x0A000000 1: 2 2: 2500000000 3: 0 \n"
                          + "sleep 250\nmessage 0x0A000000 1: 2 2: 0 3: 0 \n" * 240 + "return 0\n")
    env = {"WINEDLLOVERRIDES": s.env["WINEDLLOVERRIDES"] + ";msi=n", "TARN_MSI_SCRIPT": winpath(msi_script),
           "TARN_MSI_RECORD": winpath(record)}
    run = s.start(f"OUT={winpath(out)} OVERRIDECACHE={winpath(tmp_path / 'cache')}", env=env)
    w = driver.wait_window("Installing" + SUFFIX, pid=run.pid)
    assert wait_for(lambda: driver.progress(w, BAR), (2441406, 0, 4882812, False)) == (2441406, 0, 4882812, False)
    driver.click(w, "Cancel")
    driver.answer_box("Tarnwickdale Wizard", "&Yes", pid=run.pid)
    r = run.wait(120)
    assert out.read_text().splitlines() == ["CANCEL|TRUE"], r.stdout + r.stderr
    rows = [line.split("\t") for line in record.read_text().splitlines()]
    assert [row[1] for row in rows if row[0] == "return"] == ["1602"], "the installer was told to cancel"
    assert ["answer", "0x0A000000", "2"] in rows


INSTALL_PRODUCT = "{7E57C0DE-2B4A-4C6D-8E0F-1A2B3C4D5E6F}"


def test_a_real_installation_shows_its_progress(make_setup, driver, wine_env, tmp_path):
    """msi.dll installs a package while the page shows without waiting: the bar, read
    from outside while it runs, never moves back within one range and ends full; the
    status text shows the installer's action texts."""
    from conftest import DEFAULT_HEADER, package_wxs, product_installed

    header = DEFAULT_HEADER.replace("{6D1A2F4E-3B5C-4E21-9A7D-1C2B3A4D5E6F}", INSTALL_PRODUCT)
    files = {"p.wxs": package_wxs(INSTALL_PRODUCT, "Progress Product", "payload.bin"),
             "payload.bin": bytes(range(256)) * 4096, "P.txt": progress_page("Installing")}
    out, gate_file, cache = tmp_path / "steps.txt", tmp_path / "gate.txt", tmp_path / "cache"
    script = ("Display Dialog: P, RP, FALSE, , , \n"
              "Apply Changes: , RESULT, TRUE, FALSE\n"
              + gate("done") +
              "Hide Dialog:\n"
              'Write to Text File: "$OUT$", "$RESULT$", FALSE\n')
    s = make_setup(script, header=header, package="p.wxs", files=files, extra="form: P.txt\n")
    remover = make_setup("Apply Changes: , RESULT, FALSE, TRUE\n", header=header, package="p.wxs", files=files)
    gate_file.write_text("none\r\n")
    try:
        run = s.start(f"OUT={winpath(out)} GATE={winpath(gate_file)} OVERRIDECACHE={winpath(cache)}")
        w = driver.wait_window("Installing" + SUFFIX, pid=run.pid)
        samples, texts = [], set()
        while not (out.exists() and "done" in out.read_text().splitlines()):
            samples.append(driver.progress(w, BAR))
            texts.add(driver.text(w, STATUS))
        final = driver.progress(w, BAR)
        gate_file.write_text("done\r\n")
        r = run.wait(120)
        assert r.returncode == 0, r.stdout + r.stderr
        assert out.read_text().splitlines()[-1] == "COMPLETE"
        assert product_installed(wine_env, INSTALL_PRODUCT)
        # The page took the installer's last report when the installation ended.
        pos, low, high, _ = final
        assert high > low and pos == high, final
        for (p1, l1, h1, _), (p2, l2, h2, _) in zip(samples, samples[1:]):
            if (l1, h1) == (l2, h2):
                assert p2 >= p1, (samples, "the bar moved back")
        assert any(t and t != "Preparing..." for t in texts), texts
    finally:
        remover.run(f"/S OVERRIDECACHE={winpath(cache)}")
    assert not product_installed(wine_env, INSTALL_PRODUCT)
