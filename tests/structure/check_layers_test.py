#!/usr/bin/env python3
"""check_layers.py finds backward and sideways includes in a scratch tree."""
import subprocess
import sys
import tempfile
from pathlib import Path

CHECK = Path(__file__).with_name("check_layers.py")
CASES = [
    ({"script/a.cpp": '#include "variables/b.h"\n#include "script/c.h"\n'}, 0),
    ({"launcher/a.cpp": '#include "commands/b.h"\n#include "installer/c.h"\n'}, 0),
    ({"script/a.cpp": '#include "launcher/b.h"\n'}, 1),      # backward
    ({"installer/a.cpp": '#include "commands/b.h"\n'}, 1),   # sideways
    ({"common/a.h": '  #  include "platform/x.h"\n'}, 1),    # spacing does not hide it
    ({"extra/a.cpp": "int x;\n"}, 1),                        # a folder outside the layers
    ({"commands/win32/a.cpp": "#include <windows.h>\n#include <shlobj.h>\n"}, 0),
    ({"commands/a.cpp": "#include <windows.h>\n"}, 1),      # Windows outside win32/
    ({"script/a.h": "#include <ShlObj.h>\n"}, 1),
    ({"script/win32x/a.h": "#include <windows.h>\n"}, 1),   # only a folder named win32
]

failures = 0
for files, expected in CASES:
    with tempfile.TemporaryDirectory() as d:
        for rel, text in files.items():
            p = Path(d) / rel
            p.parent.mkdir(parents=True, exist_ok=True)
            p.write_text(text)
        rc = subprocess.run([sys.executable, str(CHECK), d], capture_output=True, text=True).returncode
        if rc != expected:
            print(f"{files}: exit {rc}, expected {expected}")
            failures += 1
print(f"{len(CASES) - failures} passed, {failures} failed")
sys.exit(1 if failures else 0)
