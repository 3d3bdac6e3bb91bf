"""Runs a program with a terminal as its console and reads back what the
console showed. Under wine a terminal on standard output or standard error
becomes the program's console, and wine shows the text in UTF-8 with cursor
and title sequences of its own; those are taken out again here.

Shared by both programs' end-to-end scripts.
"""
import fcntl
import os
import pty
import re
import struct
import subprocess
import termios
import tty

CONSOLE_CONTROLS = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07")


def console_text(shown):
    """The text of what wine's console showed: it moves the cursor on where
    a write ends in blanks."""
    blanks = re.sub(rb"\x1b\[K\x1b\[([0-9]*)C", lambda m: b" " * int(m.group(1) or 1), shown)
    return CONSOLE_CONTROLS.sub(b"", blanks)


def run_on_console(argv, cwd, stdout=None, timeout=60):
    """Runs argv with a terminal as standard output, or as standard error
    when stdout is given; returns the exit status, the console's text and
    what the other stream (a pipe) took."""
    master, slave = pty.openpty()
    tty.setraw(slave)
    # Wide enough that the console wraps no line.
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 500, 0, 0))
    streams = dict(stdout=slave, stderr=subprocess.PIPE)
    if stdout is not None:
        streams = dict(stdout=stdout, stderr=slave)
    with subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL, **streams) as process:
        os.close(slave)
        shown = b""
        while True:
            try:
                data = os.read(master, 65536)
            except OSError:  # the terminal is gone once the program ended
                break
            if not data:
                break
            shown += data
        os.close(master)
        err = process.stderr.read() if process.stderr else b""
        code = process.wait(timeout=timeout)
    return code, console_text(shown), err
