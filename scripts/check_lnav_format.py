#!/usr/bin/env python3
"""Checks the lnav format file against trace lines: every sample of the file
and every line given on the command line (or in files named with @path)
must match the format's pattern, with the fields in their columns.

    scripts/check_lnav_format.py share/vqcmn/lnav/vqcmn.json [@trace.log ...]
"""
import json
import re
import sys


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        formats = json.load(f)
    fmt = formats["vqcmn_trace"]
    # lnav writes named groups as (?<name>...); Python as (?P<name>...).
    patterns = [re.compile(p["pattern"].replace("(?<", "(?P<")) for p in fmt["regex"].values()]
    lines = [s["line"] for s in fmt["sample"]]
    for arg in argv[2:]:
        if arg.startswith("@"):
            with open(arg[1:], encoding="utf-8", errors="replace") as f:
                lines += [l.rstrip("\r\n") for l in f if l.strip()]
        else:
            lines.append(arg)
    failures = 0
    for line in lines:
        m = next((m for m in (p.match(line) for p in patterns) if m), None)
        ok = m is not None
        if ok:
            # The fields must sit where the layout puts them.
            ok = (line[0] == m.group("level") and len(m.group("timestamp")) == 15
                  and len(m.group("object")) == 35 and len(m.group("thread")) == 4)
        if not ok:
            print("check_lnav_format: no match: %r" % line)
            failures += 1
    print("check_lnav_format: %d lines, %d failures" % (len(lines), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
