#!/usr/bin/env python3
"""Reads a ctest JUnit file; exits 0 when at least one test failed and every
failed test failed only because it could not open the X display.

The Xvfb of Debian 12 (21.1.7) drops every client that is still in its
connection set-up at the moment another client disconnects: with a few
hundred test programs opening and closing windows side by side, one of them
now and then gets "No available video device" from SDL through no fault of
its own. The test command runs such tests once more; any other failure, or a
mix, keeps the run failed (exit 1).
"""
import sys
import xml.etree.ElementTree as ET

SIGNS = ("No available video device", "unable to open display")


def main(path):
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError) as e:
        print(f"x_dropped: {path}: {e}", file=sys.stderr)
        return 1
    failed = 0
    for case in root.iter("testcase"):
        if case.get("status") not in ("fail", "failed") and case.find("failure") is None:
            continue
        failed += 1
        out = "".join(case.find(tag).text or "" for tag in ("system-out", "system-err") if case.find(tag) is not None)
        out += "".join((f.get("message") or "") + (f.text or "") for f in case.iter("failure"))
        if not any(s in out for s in SIGNS):
            return 1
    return 0 if failed else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]) if len(sys.argv) == 2 else 2)
