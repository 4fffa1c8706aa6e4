#!/usr/bin/python3
"""Runs Orca, the screen reader, with its debug log written line by line: Orca opens the log
with Python's default buffering and writes it in blocks, so a test reading what it speaks
would see each utterance seconds late or not at all. Arguments are Orca's own."""

import builtins
import runpy
import sys

_open = builtins.open


def line_buffered_open(file, mode="r", buffering=-1, *args, **kwargs):
    if buffering == -1 and "w" in mode and "b" not in mode:
        buffering = 1
    return _open(file, mode, buffering, *args, **kwargs)


builtins.open = line_buffered_open
sys.argv = ["/usr/bin/orca", *sys.argv[1:]]
runpy.run_path("/usr/bin/orca", run_name="__main__")
