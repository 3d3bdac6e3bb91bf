#!/usr/bin/env python3
"""End-to-end fault cases for extractor: full media, an archive that shrinks
while it is read, a keyboard interrupt in the middle of a large member, and
directories built to cost time or memory.
Same command line and helpers as extractor_e2e.py.

Usage: faults_e2e.py --program PATH [--launcher WORDS] [--windows]
                     [--command-line-runner PATH] [unittest args]
"""
import fcntl
import os
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest

import extractor_e2e as base
from extractor_e2e import BLOCK, END, Case, cause, line, report
from fixtures import archive, entry, pattern, without_wine_notices


@base.posix_only("symbolic links to /dev/full and a mount of its own")
class FullMedium(Case):
    def test_member_on_full_medium_mid_member(self):
        os.symlink("/dev/full", os.path.join(self.work, "FULL"))
        data = pattern(2 * BLOCK + 5)
        arc = archive([entry(67, 3, b"A"), entry(67, 2 * BLOCK + 5, b"FULL"),
                       entry(67, 1, b"C")], data)
        self.check(self.extract(arc),
                   line(b"A", 67, 3) + line(b"FULL", 67, 2 * BLOCK + 5) +
                   report(101, b"0001:0095"), 101,
                   {"a.arc": arc, "A": data[:3], "FULL": "link"},
                   cause(b"FULL", b"No space left on device"))

    def test_console_on_full_medium(self):
        # Every member is complete before the console text goes out at the end.
        arc = archive([entry(46, 3, b"A"), entry(46, 2, b"B")], b"abc")
        self.put("a.arc", arc)
        with open("/dev/full", "wb") as full:
            result = subprocess.run(base.LAUNCHER + [base.PROGRAM, "a.arc"], cwd=self.work,
                                    stdin=subprocess.DEVNULL, stdout=full,
                                    stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(result.returncode, 101)
        self.assertEqual(self.left(), {"a.arc": arc, "A": b"abc", "B": b"ab"})
        self.assertEqual(result.stderr, cause(b"standard output", b"No space left on device"))

    def test_member_on_a_small_full_file_system(self):
        # Archive and member share a small file system of their own, in a
        # private mount namespace, which fills in the middle of the member:
        # the member ends with the bytes the medium took, at a chunk boundary
        # or inside a chunk, and the chunk write reports.
        if os.geteuid() != 0:
            self.skipTest("mounting a small file system needs root")
        page = 4096
        size = 10 * BLOCK + 5
        data = pattern(size)
        arc = archive([entry(46, 3, b"A"), entry(46, size, b"B")], data)
        # The archive's pages and member A's one page come before B's room.
        taken = -(-len(arc) // page) * page + page
        script = (
            'mount -t tmpfs -o size="$1" tmpfs "$2" || exit 200\n'
            'cp "$3/a.arc" "$2/a.arc" && cd "$2" && shift 3 || exit 201\n'
            '"$@" a.arc; status=$?\n'
            'mkdir ../left && cp -p ./* ../left/ || exit 201\n'
            'exit $status\n')
        for room in (6 * BLOCK, 6 * BLOCK + page):
            with self.subTest(room=room):
                # Each room in a directory of its own, outside the mount.
                outside = tempfile.mkdtemp(dir=self.root)
                work = os.path.join(outside, "work")
                os.mkdir(work)
                with open(os.path.join(outside, "a.arc"), "wb") as f:
                    f.write(arc)
                result = subprocess.run(
                    ["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh",
                     str(taken + room), work, outside] + base.LAUNCHER + [base.PROGRAM],
                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    timeout=120)
                if result.returncode == 200 or (result.returncode != 0 and b"unshare" in
                                                result.stderr):
                    self.skipTest("no private mount namespace with a tmpfs here: " +
                                  result.stderr.decode(errors="replace").strip())
                self.assertEqual(result.stdout, line(b"A", 46, 3) + line(b"B", 46, size) +
                                 report(101, b"0001:0095"))
                self.assertEqual(result.returncode, 101)
                self.assertIn(cause(b"B", b"No space left on device"), result.stderr)
                left = os.path.join(outside, "left")
                self.assertEqual(sorted(os.listdir(left)), ["A", "B", "a.arc"])
                with open(os.path.join(left, "B"), "rb") as f:
                    self.assertEqual(f.read(), data[:room])
                self.assertEqual(os.listdir(work), [])


def sleeping(pid):
    """True when the process is asleep in a system call, twice in a row."""
    for _ in range(2):
        with open(f"/proc/{pid}/stat") as f:
            if f.read().rsplit(")", 1)[1].split()[0] != "S":
                return False
        time.sleep(0.01)
    return True


@base.posix_only("named pipes")
class Shrinking(Case):
    def test_archive_shrinks_during_the_run(self):
        # Another process cuts the archive while the extractor waits to open a
        # named pipe member; what was cut shows as a short read where it is met.
        cases = [
            # the pipe member's own data is gone
            ([entry(46, 3, b"A"), entry(46, 10, b"PIPE")], line(b"PIPE", 46, 10),
             report(100, b"0001:00A6"), cause(b"PIPE", END)),
            # the rest of the directory is gone
            ([entry(67, 3, b"A"), entry(67, 0, b"PIPE"), entry(67, 3, b"C")],
             line(b"PIPE", 67, 0), report(100, b"0001:0031"), cause(b"a.arc", END)),
        ]
        pipe = os.path.join(self.work, "PIPE")
        for entries, member_line, failure, errors in cases:
            with self.subTest(entries=len(entries)):
                os.mkfifo(pipe)
                data = pattern(3 + 10)
                arc = archive(entries, data)
                path = self.put("a.arc", arc)
                offset = int.from_bytes(entries[0][:4], "little", signed=True)
                process = subprocess.Popen(base.LAUNCHER + [base.PROGRAM, "a.arc"],
                                           cwd=self.work, stdin=subprocess.DEVNULL,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                try:
                    # Once A is there, the only place the extractor can sleep
                    # is the pipe's open, which waits for a reader: cut the
                    # archive there, then let it go on.
                    deadline = time.monotonic() + 60
                    while time.monotonic() < deadline and not (
                            os.path.exists(os.path.join(self.work, "A")) and
                            sleeping(process.pid)):
                        time.sleep(0.001)
                    os.truncate(path, 4 + 21)
                    with open(pipe, "rb") as reader:
                        received = reader.read()
                    stdout, stderr = process.communicate(timeout=60)
                finally:
                    process.kill()
                self.assertEqual(stdout, line(b"A", offset, 3) + member_line + failure)
                self.assertEqual(stderr, errors)
                self.assertEqual(process.returncode, 100)
                self.assertEqual(received, b"")
                self.assertEqual(self.left(), {"a.arc": arc[:4 + 21], "A": data[:3],
                                               "PIPE": "fifo"})
                os.remove(os.path.join(self.work, "A"))
                os.remove(pipe)


class Interrupt(Case):
    def test_interrupt_in_the_middle_of_a_large_member(self):
        # The large member lies in a hole of a sparse archive after 1 MiB of
        # data; the interrupt comes once some of its chunks are out. Where it
        # lands varies; what is left must not. On Windows both keys go through
        # the console's control handler.
        path, data_at, size, head = self.put_large_member_archive()
        big = os.path.join(self.work, "BIG")
        for key in ("C", "BREAK") if base.WINDOWS else ("SIGINT",):
            with self.subTest(key=key):
                if os.path.exists(big):
                    os.remove(big)
                process = self.start_and_interrupt(key, lambda: os.path.exists(big) and
                                                   os.path.getsize(big) >= 4 * BLOCK)
                self.assertEqual(process.stdout, line(b"A", 46, 3) + line(b"BIG", data_at, size))
                self.assertEqual(process.returncode, 255)
                self.assertEqual(process.stderr, b"")
                self.assertEqual(sorted(os.listdir(self.work)), ["A", "BIG", "a.arc"])
                self.assertEqual(os.listdir(self.root), ["work"])
                with open(os.path.join(self.work, "A"), "rb") as f:
                    self.assertEqual(f.read(), head)
                kept = os.path.getsize(big)
                self.assertGreaterEqual(kept, 4 * BLOCK)
                self.assertLess(kept, size)
                self.assertEqual(kept % BLOCK, 0)
                with open(big, "rb") as member, open(path, "rb") as source:
                    source.seek(data_at)
                    while kept > 0:
                        part = min(kept, 1 << 20)
                        self.assertEqual(member.read(part), source.read(part))
                        kept -= part

    def put_large_member_archive(self):
        """Puts a.arc: member A, then member BIG in a hole of the sparse
        archive after 1 MiB of data; returns the path, BIG's offset and size,
        and A's data."""
        data_at = 4096
        size = 2**31 - 1
        head = pattern(3)
        arc = archive([entry(46, 3, b"A"), entry(data_at, size, b"BIG")], head)
        path = self.put("a.arc", arc)
        with open(path, "r+b") as f:
            f.seek(data_at)
            f.write(pattern(1 << 20, seed=3))
            f.truncate(data_at + size)
        return path, data_at, size, head

    def test_interrupt_while_standard_output_is_full(self):
        # Standard output is a pipe that another filled and nobody reads; the
        # run writes only members until the interrupt, whose console text
        # then waits. It gives up after 2 seconds, far below the bound here,
        # which only tells a hang.
        self.put_large_member_archive()
        big = os.path.join(self.work, "BIG")
        filler = b"x" * 65536
        for key in ("C", "BREAK") if base.WINDOWS else ("SIGINT",):
            with self.subTest(key=key):
                if os.path.exists(big):
                    os.remove(big)
                reader, writer = os.pipe()
                try:
                    os.set_blocking(writer, False)
                    filled = 0
                    try:
                        while True:
                            filled += os.write(writer, filler)
                    except BlockingIOError:
                        pass
                    # The flag is the pipe's, which the program shares.
                    os.set_blocking(writer, True)
                    # On POSIX its alarm comes through even when whoever
                    # started it blocked the signal.
                    process = self.start(key, stdout=writer, blocked=[] if base.WINDOWS
                                         else [signal.SIGALRM])
                    try:
                        deadline = time.monotonic() + 60
                        while time.monotonic() < deadline and not (
                                os.path.exists(big) and os.path.getsize(big) >= 4 * BLOCK):
                            time.sleep(0.001)
                        self.assertGreaterEqual(os.path.getsize(big), 4 * BLOCK)
                        waited = self.interrupt_held_up_process(process, key)
                    finally:
                        process.kill()
                    # It waited for the console text before it gave up.
                    self.assertGreater(waited, 1)
                    os.close(writer)
                    writer = None
                    self.assertEqual(read_what_is_there(reader), b"x" * filled)
                finally:
                    os.close(reader)
                    if writer is not None:
                        os.close(writer)

    def test_interrupt_while_a_member_write_is_held_up(self):
        # A member for standard output, a pipe that nobody reads: the write
        # that fills it never comes back, so on Windows the interrupt gives up
        # waiting for it and ends the run itself. Whatever the timer's tick,
        # that takes one wait of 2 seconds, far below the bound here, which
        # only tells a hang.
        size = 2 << 20
        data = pattern(size)
        arc = archive([entry(25, size, b"")], data)
        self.put("a.arc", arc)
        announced = line(b"", 25, size)
        for key in ("C", "BREAK") if base.WINDOWS else ("SIGINT",):
            with self.subTest(key=key):
                shown = self.interrupt_held_up(key)
                self.assertGreater(len(shown), len(announced))
                self.assertEqual(shown, announced + data[:len(shown) - len(announced)])
                self.assertEqual(sorted(os.listdir(self.work)), ["a.arc"])

    def test_interrupt_while_console_text_is_held_up(self):
        # The lines of many empty members fill a pipe that nobody reads: the
        # interrupt writes no console text itself, which would wait as well
        # (on Windows it gives up waiting for the main thread's write first).
        count = 2500
        arc = archive([entry(25, 0, b"LONGNAME.DAT")] * count)
        self.put("a.arc", arc)
        lines = line(b"LONGNAME.DAT", 25, 0) * count
        for key in ("C", "BREAK") if base.WINDOWS else ("SIGINT",):
            with self.subTest(key=key):
                shown = self.interrupt_held_up(key)
                self.assertGreater(len(shown), 4096)
                self.assertLess(len(shown), len(lines))
                self.assertEqual(shown, lines[:len(shown)])
                self.assertEqual(sorted(os.listdir(self.work)), ["LONGNAME.DAT", "a.arc"])

    def interrupt_held_up(self, key):
        """Runs the program on a.arc with standard output a pipe that nobody
        reads, gives it the key once the pipe has filled, and returns what the
        pipe holds after the program ended, with status 255 and in bounded
        time."""
        reader, writer = os.pipe()
        try:
            process = self.start(key, stdout=writer)
            os.close(writer)
            writer = None
            try:
                # Held up once the pipe is full and stays so.
                deadline = time.monotonic() + 60
                while time.monotonic() < deadline and pipe_bytes(reader) < 4096:
                    time.sleep(0.01)
                held = -1
                while time.monotonic() < deadline and held != pipe_bytes(reader):
                    held = pipe_bytes(reader)
                    time.sleep(0.2)
                self.interrupt_held_up_process(process, key)
            finally:
                process.kill()
            return read_what_is_there(reader)
        finally:
            os.close(reader)
            if writer is not None:
                os.close(writer)

    def interrupt_held_up_process(self, process, key):
        """Gives the started program, held up on its standard output, the
        key; checks that it ended with status 255 and nothing on standard
        error, within a bound that only tells a hang; returns the seconds it
        took."""
        started = time.monotonic()
        _, stderr = self.interrupt(process, key)
        waited = time.monotonic() - started
        self.assertEqual(process.returncode, 255)
        self.assertEqual(without_wine_notices(stderr), b"")
        self.assertLess(waited, 15)
        return waited

    def start(self, key, stdout=subprocess.PIPE, blocked=()):
        """Runs the program on a.arc, ready to be given the key; on POSIX
        with the signals blocked given blocked."""
        if base.WINDOWS:
            # The runner raises the key when its standard input speaks.
            env = self.command_line_environment("extractor a.arc", RUN_INTERRUPT=key)
            return subprocess.Popen(base.LAUNCHER + [base.COMMAND_LINE_RUNNER], cwd=self.work,
                                    env=env, stdin=subprocess.PIPE, stdout=stdout,
                                    stderr=subprocess.PIPE)
        return subprocess.Popen(base.LAUNCHER + [base.PROGRAM, "a.arc"], cwd=self.work,
                                stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE,
                                preexec_fn=lambda: signal.pthread_sigmask(signal.SIG_BLOCK,
                                                                          blocked))

    @staticmethod
    def interrupt(process, key):
        """Gives the started program the key (Ctrl+C or Ctrl+Break; on POSIX
        SIGINT); returns what it wrote once it ended."""
        if base.WINDOWS:
            return process.communicate(b"\n", timeout=90)
        process.send_signal(signal.SIGINT)
        return process.communicate(timeout=60)

    def start_and_interrupt(self, key, ready):
        """Runs the program on a.arc and gives it the key once ready()
        holds; returns the result."""
        process = self.start(key)
        try:
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline and not ready():
                time.sleep(0.001)
            stdout, stderr = self.interrupt(process, key)
        finally:
            process.kill()
        return subprocess.CompletedProcess(process.args, process.returncode, stdout, stderr)


def pipe_bytes(reader):
    """The bytes waiting in a pipe."""
    count = bytearray(4)
    fcntl.ioctl(reader, termios.FIONREAD, count)
    return int.from_bytes(count, sys.byteorder)


def read_what_is_there(reader):
    """What a pipe holds now, without waiting for its writers to go."""
    os.set_blocking(reader, False)
    shown = b""
    try:
        while True:
            piece = os.read(reader, 1 << 16)
            if not piece:
                break
            shown += piece
    except BlockingIOError:
        pass
    return shown


@base.posix_only("the peak memory of one process, from wait4")
class HostileDirectory(Case):
    """Directories that ask for much: the run stays bounded in time and in
    memory, and ends with the report that the first impossible step gives."""

    def run_measured(self, data):
        """Runs on data; returns the result and the peak resident memory in
        KiB of that one process."""
        self.put("a.arc", data)
        with tempfile.TemporaryFile() as out:
            process = subprocess.Popen(base.LAUNCHER + [base.PROGRAM, "a.arc"], cwd=self.work,
                                       stdin=subprocess.DEVNULL, stdout=out)
            _, status, usage = os.wait4(process.pid, 0)
            # Reaped here; keeps the object from waiting for it again.
            process.returncode = os.waitstatus_to_exitcode(status)
            out.seek(0)
            stdout = out.read()
        return subprocess.CompletedProcess([], process.returncode, stdout), usage.ru_maxrss

    def test_every_entry_at_the_same_bytes(self):
        data = pattern(BLOCK + 1)
        small = archive([entry(25, BLOCK + 1, b"SAME")], data)
        _, small_memory = self.run_measured(small)
        count = 3000
        arc = archive([entry(4 + 21 * count, BLOCK + 1, b"SAME")] * count, data)
        result, memory = self.run_measured(arc)
        self.check(result, line(b"SAME", 4 + 21 * count, BLOCK + 1) * count, 0,
                   {"a.arc": arc, "SAME": data})
        # Nothing held per entry: the same peak as for one entry.
        self.assertLess(memory, small_memory + 2048)

    def test_every_entry_at_the_top_of_the_range(self):
        # Offset 2^32 - 1 (stored as -1) is beyond every file.
        count = 1000
        cases = [
            ([entry(-1, 0, b"TOP")] * count + [entry(-1, 1, b"TOP")],
             line(b"TOP", -1, 0) * count + line(b"TOP", -1, 1) + report(100, b"0001:00A6")),
            ([entry(-1, 2**31 - 1, b"TOP")],
             line(b"TOP", -1, 2**31 - 1) + report(100, b"0001:0083")),
        ]
        for entries, stdout in cases:
            with self.subTest(entries=len(entries)):
                arc = archive(entries)
                result, _ = self.run_measured(arc)
                self.check(result, stdout, 100, {"a.arc": arc, "TOP": b""})

    def test_largest_directory_end_on_a_short_file(self):
        arc = archive([entry(25, 3, b"A")], b"abc", directory_end=2**31 - 1)
        result, _ = self.run_measured(arc)
        self.check(result, line(b"A", 25, 3) + report(100, b"0001:0031"), 100,
                   {"a.arc": arc, "A": b"abc"})


if __name__ == "__main__":
    base.main()
