"""Shared set-up of the Python end-to-end scripts: the built programs'
directory, a work directory that goes at exit, checks that collect their
failures, and running a program there."""
import atexit
import os
import shutil
import subprocess
import sys
import tempfile

BIN = os.environ["SN_BIN"]
work = tempfile.mkdtemp()
atexit.register(shutil.rmtree, work, True)
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def run(*args):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True, cwd=work)


def path(name):
    return os.path.join(work, name)


def finish():
    sys.exit(1 if failures else 0)
