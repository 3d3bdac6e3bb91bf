"""Runs a program with a terminal as its console and reads back what the
console showed. Under wine a terminal on standard output or standard error
becomes the program's console, and wine shows the text in UTF-8 with cursor
and title sequences of its own; those are taken out again here.

Shared by both programs' end-to-end scripts.
"""
import atexit
import fcntl
import os
import pty
import re
import select
import shutil
import struct
import subprocess
import tempfile
import termios
import time
import tty

CONSOLE_CONTROLS = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07")


def console_text(shown):
    """The text of what wine's console showed: it moves the cursor on where
    a write ends in blanks."""
    blanks = re.sub(rb"\x1b\[K\x1b\[([0-9]*)C", lambda m: b" " * int(m.group(1) or 1), shown)
    return CONSOLE_CONTROLS.sub(b"", blanks)


def read_terminal(master, each=None, seconds=None):
    """What came through the terminal whose master end is master, until no
    program holds it any more or seconds have passed; each(bytes so far),
    when given, is called after every read and between them."""
    shown = b""
    deadline = None if seconds is None else time.monotonic() + seconds
    while deadline is None or time.monotonic() < deadline:
        if select.select([master], [], [], 0.05)[0]:
            try:
                data = os.read(master, 65536)
            except OSError:  # the terminal is gone once the program ended
                break
            if not data:
                break
            shown += data
        if each is not None:
            each(shown)
    return shown


def run_on_console(argv, cwd, stdout=None, timeout=60, stdin=subprocess.DEVNULL, env=None):
    """Runs argv with a terminal as standard output, or as standard error
    when stdout is given; returns the exit status, the console's text and
    what the other stream (a pipe) took. stdin is a file or DEVNULL."""
    master, slave = pty.openpty()
    tty.setraw(slave)
    # Wide enough that the console wraps no line.
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 500, 0, 0))
    streams = dict(stdout=slave, stderr=subprocess.PIPE)
    if stdout is not None:
        streams = dict(stdout=stdout, stderr=slave)
    with subprocess.Popen(argv, cwd=cwd, stdin=stdin, env=env, **streams) as process:
        os.close(slave)
        shown = read_terminal(master)
        os.close(master)
        err = process.stderr.read() if process.stderr else b""
        code = process.wait(timeout=timeout)
    return code, console_text(shown), err


_locales = {}


def locale_environment(name):
    """The environment under which wine takes the ANSI code page and the
    system's messages of the locale name (ru_RU: code page 1251, which holds
    Cyrillic letters) and still shows its console in UTF-8. Wine reads the
    code page from the locale's name but the terminal's character set from
    the C library, so the locale is compiled for this run. None when this
    machine cannot (no localedef, or no locale sources)."""
    if name not in _locales:
        folder = tempfile.mkdtemp(prefix="locale-")
        atexit.register(shutil.rmtree, folder, True)
        try:
            made = subprocess.run(["localedef", "-i", name, "-f", "UTF-8",
                                   os.path.join(folder, name + ".UTF-8")],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL).returncode == 0
        except OSError:
            made = False
        _locales[name] = dict(os.environ, LOCPATH=folder, LC_ALL=name + ".UTF-8") if made else None
    return _locales[name]
