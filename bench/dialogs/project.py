#!/usr/bin/env python3
"""Writes a setup project with N wizard pages of 30 controls each.

    project.py N OUTDIR

OUTDIR gets setup.tws, dummy.msi and dialogs/PageNNN.txt. Every page holds the same
kinds of controls (dlgbench.cpp's floor creates the same ones): a banner panel with
its heading, a rule, labels and edits, two group boxes with check boxes and radio
buttons, a list box, a combo box, a memo, a sunken panel with two labels and a
button, and Back / Next / Cancel. Page n's caption is "Bench page NNN".
"""
import sys
from pathlib import Path

HEADER = """object PoolTemplate1: TPoolTemplate1
  BorderStyle = bsDialog
  Caption = '{caption}'
  ClientHeight = 420
  ClientWidth = 600
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'Tahoma'
  Font.Style = []
  Position = poScreenCenter
  PixelsPerInch = 96
  TextHeight = 13
"""


def obj(indent, name, cls, **props):
    pad = "  " * indent
    lines = [f"{pad}object {name}: {cls}"]
    for k, v in props.items():
        k = k.replace("__", ".")
        if isinstance(v, list):
            lines.append(f"{pad}  {k} = (")
            lines.extend(f"{pad}    '{s}'" for s in v[:-1])
            lines.append(f"{pad}    '{v[-1]}')")
        else:
            lines.append(f"{pad}  {k} = {v}")
    return lines


def end(indent):
    return ["  " * indent + "end"]


def leaf(indent, name, cls, **props):
    return obj(indent, name, cls, **props) + end(indent)


def page(n):
    caption = f"Bench page {n:03d}"
    out = HEADER.format(caption=caption).splitlines()
    # banner: panel + heading (2)
    out += obj(1, "Banner", "TPanel", Left=0, Top=0, Width=600, Height=50, BevelOuter="bvNone", Color="clWindow",
               TabOrder=100)
    out += leaf(2, "Heading", "TLabel", Left=16, Top=10, Width=400, Height=16, AutoSize="False",
                Caption=f"'{caption}'", Font__Charset="DEFAULT_CHARSET", Font__Color="clWindowText",
                Font__Height=-13, Font__Name="'Tahoma'", Font__Style="[fsBold]", ParentFont="False")
    out += end(1)
    # rule + prompt (2)
    out += leaf(1, "Rule", "TBevel", Left=0, Top=372, Width=600, Height=2, Shape="bsTopLine")
    out += leaf(1, "Prompt", "TLabel", Left=16, Top=58, Width=560, Height=16, AutoSize="False",
                Caption="'Fill in the fields below, then click Next.'")
    # four labelled edits (8)
    for i, what in enumerate(["Name", "Company", "Serial", "Folder"]):
        y = 82 + i * 26
        out += leaf(1, f"{what}Label", "TLabel", Left=16, Top=y + 3, Width=80, Height=16, Caption=f"'&{what}:'")
        out += leaf(1, f"{what}Edit", "TEdit", Left=100, Top=y, Width=220, Height=21, Text=f"'{what} {n}'",
                    TabOrder=i + 1)
    # group box with three check boxes (4)
    out += obj(1, "Options", "TGroupBox", Left=336, Top=80, Width=248, Height=100, Caption="'Options'", TabOrder=5)
    for i in range(3):
        out += leaf(2, f"Option{i + 1}", "TRzCheckBox", Left=12, Top=20 + i * 24, Width=220, Height=17,
                    Caption=f"'Option &{i + 1}'", Checked="True" if i == 0 else "False", TabOrder=i)
    out += end(1)
    # group box with three radio buttons (4)
    out += obj(1, "Mode", "TGroupBox", Left=336, Top=186, Width=248, Height=100, Caption="'Mode'", TabOrder=6)
    for i, m in enumerate(["Typical", "Complete", "Custom"]):
        out += leaf(2, f"Mode{m}", "TRzRadioButton", Left=12, Top=20 + i * 24, Width=220, Height=17,
                    Caption=f"'{m}'", Checked="True" if i == 0 else "False", TabOrder=i)
    out += end(1)
    # list box, combo box, memo (3)
    out += leaf(1, "Items", "TListBox", Left=16, Top=190, Width=150, Height=80, ItemHeight=13,
                Items__Strings=[f"Item {k}" for k in range(1, 6)], TabOrder=7)
    out += leaf(1, "Choice", "TComboBox", Left=176, Top=190, Width=144, Height=21, Style="csDropDownList",
                ItemHeight=13, Items__Strings=[f"Choice {k}" for k in range(1, 6)], TabOrder=8)
    out += leaf(1, "Notes", "TMemo", Left=176, Top=218, Width=144, Height=52, ScrollBars="ssVertical",
                Lines__Strings=["First line of the notes", "Second line", "Third line"], TabOrder=9)
    # sunken panel with two labels and a button (4)
    out += obj(1, "Space", "TPanel", Left=16, Top=292, Width=568, Height=64, BevelOuter="bvLowered", TabOrder=10)
    out += leaf(2, "Required", "TLabel", Left=8, Top=8, Width=300, Height=16, Caption="'Space required: 12 MB'")
    out += leaf(2, "Available", "TLabel", Left=8, Top=32, Width=300, Height=16, Caption="'Space available: 34 MB'")
    out += leaf(2, "Browse", "TButton", Left=476, Top=20, Width=80, Height=25, Caption="'B&rowse...'", TabOrder=0)
    out += end(1)
    # Back / Next / Cancel (3)
    out += leaf(1, "BackButton", "TButton", Left=336, Top=384, Width=75, Height=25, Caption="'< &Back'", Tag=2)
    out += leaf(1, "NextButton", "TButton", Left=416, Top=384, Width=75, Height=25, Caption="'&Next >'", Tag=1,
                Default="True", TabOrder=0)
    out += leaf(1, "CancelButton", "TButton", Left=504, Top=384, Width=75, Height=25, Caption="'Cancel'", Tag=3,
                Cancel="True", TabOrder=1)
    out += end(0)
    return "\n".join(out) + "\n"


def main():
    n = int(sys.argv[1])
    out = Path(sys.argv[2])
    (out / "dialogs").mkdir(parents=True, exist_ok=True)
    (out / "dummy.msi").write_text("not a package\n")
    forms, shows = [], []
    for i in range(1, n + 1):
        (out / "dialogs" / f"Page{i:03d}.txt").write_text(page(i), newline="")
        forms.append(f"form: dialogs/Page{i:03d}.txt")
        shows.append(f"  Display Dialog: Page{i:03d}, WIZARD, , , , ")
    project = ["[setup]", "title: Bench", "output: setup", "package: dummy.msi", *forms, "", "[script]",
               "Wizard Loop:", *shows, "End", ""]
    (out / "setup.tws").write_text("\n".join(project))


if __name__ == "__main__":
    main()
