#!/usr/bin/env python3
"""The engine's folders depend one way: a file may include headers of its own folder
and of the folders below it, never of a folder beside or above it.

    common -> platform -> variables -> script -> {commands, installer, media, dialogs, plugins} -> launcher

Windows headers (<windows.h> and the other system headers of the Windows SDK) are
included only by files in a win32/ folder: everything else builds natively.

Prints every offending include and exits 1 when there is one (0 otherwise)."""
import re
import sys
from pathlib import Path

LAYERS = [["common"], ["platform"], ["variables"], ["script"],
          ["commands", "installer", "media", "dialogs", "plugins"], ["launcher"]]
RANK = {folder: i for i, layer in enumerate(LAYERS) for folder in layer}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/')
SYSTEM = re.compile(r'^\s*#\s*include\s+<([A-Za-z0-9_]+)\.h>')
WINDOWS_HEADERS = {"windows", "winbase", "winuser", "winreg", "winnt", "shlobj", "shellapi", "shlwapi", "winioctl",
                   "commctrl", "commdlg", "objbase", "ole2", "oleauto", "wininet", "urlmon", "winsvc", "lm",
                   "aclapi", "tlhelp32", "psapi", "mmsystem", "richedit", "msi", "msiquery", "iphlpapi", "mstask",
                   "winsock2", "ws2tcpip", "wincrypt", "winver", "dwmapi", "uxtheme", "winspool", "process", "io",
                   "direct", "tchar"}


def backward_includes(src):
    found = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        folder = path.relative_to(src).parts[0]
        if folder not in RANK:
            found.append((path, 0, f"folder {folder} has no place in the layers"))
            continue
        in_win32 = "win32" in path.relative_to(src).parts[1:-1]
        for n, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            system = SYSTEM.match(line)
            if system and system.group(1).lower() in WINDOWS_HEADERS and not in_win32:
                found.append((path, n, f"<{system.group(1)}.h> outside a win32/ folder"))
            m = INCLUDE.match(line)
            if not m or m.group(1) == folder:
                continue
            target = m.group(1)
            if target not in RANK:
                found.append((path, n, f"includes {target}/, which has no place in the layers"))
            elif RANK[target] >= RANK[folder]:
                found.append((path, n, f"{folder}/ includes {target}/ ({line.strip()})"))
    return found


def main():
    src = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "src")
    found = backward_includes(src)
    for path, n, why in found:
        print(f"{path}:{n}: {why}")
    print(f"{len(found)} offending includes" if found else "folders depend one way; Windows headers only in win32/")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
