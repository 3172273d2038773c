"""Runs the examples of README.md as a reader would: every ```sh block and
every example in the program table, in the order of the file, in one empty
directory, with the built programs first on PATH and HOME in that directory
(no settings file of the user takes part).

A block's first line may mark it:
  # in the source directory   set-up commands (building, installing): never run
  # needs a display           opens a window: never run here
  # needs an audio device     run only with --devices (a JACK test server is up)

  readme_blocks.py README BIN WORK [--devices]

With --devices the device blocks run in their places among the others, so
each runs after the blocks before it, in the same directory.
Besides running the examples, it checks that the program table has one row
for every program of the source tree (a folder with a main.cpp) and no
other. Examples of programs that this build left out (no Qt, no
libsamplerate) are skipped.
"""
import os
import re
import subprocess
import sys

MARK_SETUP = "# in the source directory"
MARK_DISPLAY = "# needs a display"
MARK_DEVICE = "# needs an audio device"
TIMEOUT = 240  # seconds per example; the longest runs for a few seconds


def examples(text):
    """[(line number, kind, code)] in the order of the file; kind is "block"
    or "table"."""
    found = []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("```sh"):
            start = i + 1
            i += 1
            body = []
            while i < len(lines) and not lines[i].startswith("```"):
                body.append(lines[i])
                i += 1
            if i == len(lines):
                raise SystemExit(f"README line {start}: block without its end")
            found.append((start, "block", "\n".join(body) + "\n"))
        else:
            row = table_row(line)
            if row and row[2].startswith("`") and row[2].endswith("`"):
                found.append((i + 1, "table", row[2].strip("`") + "\n"))
        i += 1
    return found


def table_row(line):
    """The cells of a program table row ("| SnX | text | `example` |")."""
    if not re.match(r"^\| *Sn\w+ *\|", line):
        return None
    cells = [c.strip() for c in line.strip().strip("|").split("|")]
    return cells if len(cells) == 3 else None


def programs(source):
    """Every program of the source tree: a folder with a main.cpp."""
    found = set()
    for area in ("utilities", "rateconv", "tools", "gui"):
        root = os.path.join(source, area)
        for name in os.listdir(root) if os.path.isdir(root) else []:
            if os.path.isfile(os.path.join(root, name, "main.cpp")):
                found.add(name)
    return found


def check_table(text, source):
    listed = set()
    for line in text.split("\n"):
        row = table_row(line)
        if row:
            if row[0] in listed:
                raise SystemExit(f"FAIL: program table: {row[0]} twice")
            listed.add(row[0])
    known = programs(source)
    missing = sorted(known - listed)
    extra = sorted(listed - known)
    if missing or extra:
        raise SystemExit(f"FAIL: program table: no row for {missing}, rows without a program {extra}")
    print(f"ok program table lists the {len(known)} programs")


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    flags = {a for a in sys.argv[1:] if a.startswith("--")}
    readme, bin_dir, work = (os.path.abspath(a) for a in args)
    text = open(readme, encoding="utf-8").read()
    env = dict(os.environ)
    env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "")
    env["HOME"] = work
    devices = "--devices" in flags
    known = programs(os.path.dirname(os.path.abspath(readme)))
    check_table(text, os.path.dirname(os.path.abspath(readme)))
    # A build without an optional library leaves programs out; their
    # examples cannot run there.
    absent = {p for p in known if not os.access(os.path.join(bin_dir, p), os.X_OK)}
    ran = 0
    for line, kind, code in examples(text):
        first = code.split("\n", 1)[0].strip()
        device = first == MARK_DEVICE
        if first in (MARK_SETUP, MARK_DISPLAY) or (device and not devices):
            print(f"skip README line {line}: {first}")
            continue
        unbuilt = sorted(absent & set(re.findall(r"\bSn\w+", code)))
        if unbuilt:
            print(f"skip README line {line}: {', '.join(unbuilt)} not built")
            continue
        try:
            run = subprocess.run(["bash", "-e", "-u", "-o", "pipefail", "-c", code], cwd=work,
                                 env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                 timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            raise SystemExit(f"FAIL: README line {line}: still running after {TIMEOUT} s:\n{code}")
        if run.returncode != 0:
            sys.stdout.write(run.stdout.decode(errors="replace"))
            sys.stdout.write(run.stderr.decode(errors="replace"))
            raise SystemExit(f"FAIL: README line {line}: exit {run.returncode}:\n{code}")
        ran += 1
        print(f"ok README line {line} ({kind})")
    if ran == 0:
        raise SystemExit("FAIL: no example ran")


if __name__ == "__main__":
    main()
