#!/usr/bin/env python3
"""Keeps docs/commands.md, the authors' command reference, in step with the engine's tables:
engine/script/commands.txt (commands and their arguments) and tools/vkc/system_variables.txt.

    tools/commands_doc.py [--check]         lists what the reference lacks; exit 1 when anything
    tools/commands_doc.py --skeleton [NAME...]
                                            prints an entry to fill in for each named command (by
                                            default every command without one)
    tools/commands_doc.py --write           appends those entries to docs/commands.md, under
                                            "Not yet described", to be filled in and moved

An entry is a section whose heading line starts with "### " and names the command in backticks
(one heading may name several commands that share an entry); everything up to the next heading of
level 2 or 3 belongs to it. The check (the unit test CommandReference) wants:
- an entry for every command of commands.txt, and no entry for a command that is not there;
- each argument of a command named in backticks in its entry (`a0` ... `a9` names a0 to a9);
- every system variable of system_variables.txt named in backticks in the chapter
  "System variables", and every error code of engine/base/error_codes.h in "Run-time errors";
- no entry still marked UNDOCUMENTED (what --skeleton writes).
"""

import re
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
COMMANDS = REPO / "engine" / "script" / "commands.txt"
SYSTEM_VARIABLES = REPO / "tools" / "vkc" / "system_variables.txt"
ERROR_CODES = REPO / "engine" / "base" / "error_codes.h"
REFERENCE = REPO / "docs" / "commands.md"
MARKER = "UNDOCUMENTED"
SKELETON_CHAPTER = "## Not yet described"

KINDS = {"int": "integer", "str": "text", "raw": "number (integer or real)", "none": "not evaluated"}
# commands.txt's range-check codes, as an author reads them.
CHECKS = {
    0: "", 1: "0 or more", 2: "1 or more", 3: "0 to 1", 4: "0 to 2", 5: "0 to 3", 6: "1 to 3", 7: "0 to 4",
    8: "1 to 8", 9: "0 to 15", 10: "0 to 18", 11: "0 to 256", 12: "1 to 256", 13: "0 to 512", 14: "0 to 1024",
    15: "1 to 1024", 16: "128 to 1024", 17: "0 to 2048", 18: "1 to 2048", 19: "0 to 8192", 20: "1 to 8192",
    21: "16 to 8192", 22: "128 to 8192", 23: "a colour 0xRRGGBB or -1", 24: "a colour 0xRRGGBB",
    25: "an x inside the main window", 26: "a y inside the main window", 27: "0 to 3",
}


def read_commands():
    """[(slot, name, [(id, name, kind, check)])] in slot order."""
    commands = []
    for line in COMMANDS.read_text(encoding="utf-8").splitlines():
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        words = line.split()
        if not line[0].isspace():
            commands.append((int(words[0]), words[1], []))
        else:
            commands[-1][2].append((int(words[0]), words[1], words[2], int(words[3])))
    return commands


def read_system_variables():
    names = []
    for line in SYSTEM_VARIABLES.read_text(encoding="utf-8").splitlines():
        if line.strip() and not line.startswith("#"):
            names.append(line.split()[3])
    return names


def read_error_codes():
    return re.findall(r"constexpr ErrorCode \w+ = (\d+);", ERROR_CODES.read_text(encoding="utf-8"))


def sections(text):
    """[(heading line, body)] of the level-3 headings; a body ends at the next level-2 or -3
    heading."""
    found = []
    current = None
    for line in text.splitlines():
        if line.startswith("## ") or line.startswith("### "):
            current = None
        if line.startswith("### "):
            current = [line, []]
            found.append(current)
        elif current is not None:
            current[1].append(line)
    return [(heading, "\n".join(body)) for heading, body in found]


def chapter(text, title):
    """The text of the level-2 chapter `title`, up to the next level-2 heading."""
    m = re.search(rf"^## {re.escape(title)}\s*$(.*?)(?=^## |\Z)", text, re.M | re.S)
    return m.group(1) if m else ""


def named(text):
    """The names written in backticks; `p1` ... `p10` names p1 to p10."""
    names = set(re.findall(r"`([A-Za-z0-9_]+)`", text))
    for prefix, first, last in re.findall(r"`([A-Za-z_]+?)(\d+)` \.\.\. `\1(\d+)`", text):
        names |= {f"{prefix}{n}" for n in range(int(first), int(last) + 1)}
    return names


def problems(text):
    commands = read_commands()
    by_name = {name: args for _, name, args in commands}
    entries = {}
    found = []
    for heading, body in sections(text):
        names = named(heading)
        for name in names:
            if name in by_name:
                entries.setdefault(name, "")
                entries[name] += heading + "\n" + body + "\n"
        if MARKER in heading or MARKER in body:
            found.append(f"{heading[4:]}: still marked {MARKER}")
    for _, name, args in commands:
        if name not in entries:
            found.append(f"command {name}: no entry")
            continue
        mentioned = named(entries[name])
        missing = [a for _, a, _, _ in args if a not in mentioned]
        if missing:
            found.append(f"command {name}: its entry does not name the argument(s) {', '.join(missing)}")
    for heading, _ in sections(text):
        first = re.match(r"### `([A-Za-z0-9_]+)`", heading)
        if first and first.group(1) not in by_name and first.group(1) not in named(chapter(text, "System variables")):
            found.append(f"{heading[4:]}: no such command in commands.txt")
    variables = named(chapter(text, "System variables"))
    for v in read_system_variables():
        if v not in variables:
            found.append(f"system variable {v}: not in the chapter \"System variables\"")
    errors = named(chapter(text, "Run-time errors"))
    for code in read_error_codes():
        if code not in errors:
            found.append(f"error {code}: not in the chapter \"Run-time errors\"")
    return found


def skeleton(slot, name, args):
    lines = [f"### `{name}`", "", f"{MARKER}: what the command does (slot {slot}).", ""]
    if args:
        lines += ["| argument | type | range, default | what it does |", "|---|---|---|---|"]
        for arg_id, arg, kind, check in args:
            lines.append(f"| `{arg}` | {KINDS[kind]} | {CHECKS.get(check, f'check {check}')} | |")
        lines.append("")
    lines += [f"    {name}", ""]
    return "\n".join(lines)


def main(argv):
    text = REFERENCE.read_text(encoding="utf-8") if REFERENCE.exists() else ""
    commands = read_commands()
    if argv and argv[0] in ("--skeleton", "--write"):
        wanted = set(argv[1:])
        have = set()
        for heading, _ in sections(text):
            have |= named(heading)
        chosen = [c for c in commands if (c[1] in wanted if wanted else c[1] not in have)]
        out = "\n".join(skeleton(*c) for c in chosen)
        if argv[0] == "--skeleton":
            sys.stdout.write(out)
        elif chosen:
            if SKELETON_CHAPTER not in text:
                text = text.rstrip("\n") + f"\n\n{SKELETON_CHAPTER}\n\n"
            REFERENCE.write_text(text.rstrip("\n") + "\n\n" + out, encoding="utf-8")
            print(f"commands_doc: {len(chosen)} entries appended to {REFERENCE.relative_to(REPO)}")
        return 0
    if argv and argv[0] != "--check":
        print(__doc__, file=sys.stderr)
        return 2
    found = problems(text)
    for p in found:
        print(f"docs/commands.md: {p}")
    if found:
        print("tools/commands_doc.py --skeleton NAME prints an entry to fill in.")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
