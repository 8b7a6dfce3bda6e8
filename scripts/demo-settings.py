#!/usr/bin/env python3
"""Points the demo's terminal settings at the simulator: sets auth/serverUrl and updates/webUrl
in the settings file and leaves every other line as it is, so the trader's settings survive
from one demo to the next. A new file also starts with "Keep me signed in" unticked.

Usage: demo-settings.py SETTINGS_FILE URL
"""
import os
import sys


def main():
    path, url = sys.argv[1], sys.argv[2]
    wanted = {"auth": {"serverUrl": url}, "updates": {"webUrl": url}}
    lines = []
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    else:
        wanted["auth"]["remember"] = "false"
    out, section = [], None

    def close_section():
        # Keys still missing go at the end of their group, before the blank line that ends it.
        missing = wanted.pop(section, {}) if section else {}
        at = len(out)
        while at > 0 and out[at - 1] == "":
            at -= 1
        out[at:at] = [f"{k}={v}" for k, v in missing.items()]

    for line in lines:
        if line.startswith("[") and line.endswith("]"):
            close_section()
            section = line[1:-1]
        else:
            key = line.split("=", 1)[0]
            if key in wanted.get(section, {}):
                line = f"{key}={wanted[section].pop(key)}"
        out.append(line)
    close_section()
    for name, keys in wanted.items():
        if out and out[-1] != "":
            out.append("")
        out.append(f"[{name}]")
        out.extend(f"{k}={v}" for k, v in keys.items())
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
