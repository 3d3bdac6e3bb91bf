#!/usr/bin/env python3
"""End-to-end cases for extractor: each one builds an archive in a fresh
temporary directory, runs the program there and checks the exact bytes on
standard output, the exit status and every file left behind.

Usage: extractor_e2e.py --program PATH [--launcher WORDS] [--windows]
                        [--command-line-runner PATH] [unittest args]

With --windows the program is the Windows build: the cases that need POSIX
facilities are skipped and the Windows ones run.
"""
import os
import pathlib
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
from archive_host import e2e_base
from console_capture import locale_environment, run_on_console
from fixtures import archive, entry, pattern

PROGRAM = ""
LAUNCHER = []
COMMAND_LINE_RUNNER = None
# The decorators run at import, before main() has read the options.
WINDOWS = "--windows" in sys.argv


def posix_only(reason):
    return unittest.skipIf(WINDOWS, "POSIX only: " + reason)


def windows_only(case):
    return unittest.skipUnless(WINDOWS, "Windows only")(case)


def hide(path):
    """Gives the file the hidden attribute, where wine keeps it."""
    try:
        os.setxattr(path, "user.DOSATTRIB", b"0x2")
    except OSError as error:
        raise unittest.SkipTest("no extended attributes here for wine's file attributes: %s"
                                % error)


# The ANSI code page of a wine prefix made under LC_ALL=C.UTF-8, in which the
# Windows build reads member names.
ANSI = "cp1252"

# The unprivileged uid and gid the cases that need permission bits run as
# under root.
NOBODY = 65534


def unreachable_by_others(path):
    """The first directory from / down to path that users other than its
    owner cannot enter, or None."""
    for directory in reversed(pathlib.Path(path).resolve().parents):
        if not directory.stat().st_mode & stat.S_IXOTH:
            return str(directory)
    return None


INT_MIN = -(2**31)
BLOCK = 10240


def line(name, offset, size):
    return b"Extracting %s @ %d, size %d...\r\n" % (name, offset, size)


def report(code, location):
    return b"Runtime error %03d at %s.\r\n" % (code, location)


def cause(name, text):
    """The line on standard error that follows a report."""
    return b"extractor: %s: %s\n" % (name, text)


END = b"unexpected end of the archive"

# The note on standard error when arguments after the first are ignored, in
# the host's quoting.
IGNORED = (b"extractor: only the first argument is used; a path with blanks goes in quotes: " +
           (b'extractor "My Games\\GAME.ARC"\n' if WINDOWS else
            b"extractor 'My Games/GAME.ARC'\n"))


class Case(e2e_base.WorkCase):
    def put(self, name, data):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def run_program(self, args, **options):
        return subprocess.run(LAUNCHER + [PROGRAM] + args, cwd=self.work,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=120, **options)

    @staticmethod
    def command_line_environment(line, **variables):
        """The environment in which COMMAND_LINE_RUNNER starts the Windows
        program with this command line, and the runner's other settings."""
        return dict(os.environ, RUN_PROGRAM="Z:" + PROGRAM.replace("/", "\\"),
                    RUN_COMMAND_LINE=line, **variables)

    def run_command_line(self, line, no_output=False):
        """Runs the Windows program with this command line, quotes as
        written; optionally without any standard output handle."""
        env = self.command_line_environment(line, **({"RUN_NO_OUTPUT": "1"} if no_output else {}))
        return subprocess.run(LAUNCHER + [COMMAND_LINE_RUNNER], cwd=self.work, env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=120)

    def run_on_console(self, args, stdout=None, env=None):
        """Runs the program with a terminal as standard output (as standard
        error when stdout is given), which wine makes its console; returns
        the exit status and what the console showed."""
        code, shown, _ = run_on_console(LAUNCHER + [PROGRAM] + args, self.work, stdout, timeout=120,
                                        env=env)
        return code, shown

    def extract(self, data, **options):
        self.put("a.arc", data)
        return self.run_program(["a.arc"], **options)

    def left(self):
        """Everything under the work directory: files by content, the rest
        by kind."""
        found = {}
        for base, dirs, files in os.walk(self.work):
            for name in dirs + files:
                path = os.path.join(base, name)
                key = os.path.relpath(path, self.work)
                mode = os.lstat(path).st_mode
                if stat.S_ISLNK(mode):
                    found[key] = "link"
                elif stat.S_ISDIR(mode):
                    found[key] = "dir"
                elif stat.S_ISFIFO(mode):
                    found[key] = "fifo"
                else:
                    with open(path, "rb") as f:
                        found[key] = f.read()
        return found

    def check(self, result, stdout, status, files, errors=None):
        """errors: the cause line expected on standard error after a report;
        without it any one line of that form passes. A run without a report
        writes nothing there."""
        self.assertEqual(result.stdout, stdout)
        self.assertEqual(result.returncode, status)
        self.assertEqual(self.left(), files)
        self.assertEqual(os.listdir(self.root), ["work"])
        if result.stderr is not None:
            if errors is not None:
                self.assertEqual(result.stderr, errors)
            elif status in (0, 255):
                self.assertEqual(result.stderr, b"")
            else:
                self.assertRegex(result.stderr, rb"\Aextractor: [^\n]*: [^\n]+\n\Z")


class Announcing(Case):
    def test_example_line(self):
        data = pattern(300)
        arc = archive([entry(25, 300, b"TITLE.DAT")], data)
        self.check(self.extract(arc), b"Extracting TITLE.DAT @ 25, size 300...\r\n", 0,
                   {"a.arc": arc, "TITLE.DAT": data})

    def test_size_zero_reads_nothing_at_any_offset(self):
        for offset in (-1, INT_MIN, 25, 2**31 - 1):
            with self.subTest(offset=offset):
                arc = archive([entry(offset, 0, b"Z.DAT")])
                self.check(self.extract(arc), line(b"Z.DAT", offset, 0), 0,
                           {"a.arc": arc, "Z.DAT": b""})

    def test_negative_offset_points_past_the_end(self):
        arc = archive([entry(-1, 5, b"N.DAT")], pattern(100))
        self.check(self.extract(arc), b"Extracting N.DAT @ -1, size 5...\r\n" +
                   report(100, b"0001:00A6"), 100, {"a.arc": arc, "N.DAT": b""},
                   cause(b"N.DAT", END))

    def test_empty_name_sends_data_to_standard_output(self):
        data = pattern(5000)
        arc = archive([entry(46, 5000, b""), entry(46, 3, b"B")], data)
        self.check(self.extract(arc),
                   b"Extracting  @ 46, size 5000...\r\n" + data + line(b"B", 46, 3), 0,
                   {"a.arc": arc, "B": data[:3]})

    def test_quiet_without_an_archive(self):
        self.put("x.arc", archive([entry(25, 0, b"X")]))
        os.symlink("nowhere", os.path.join(self.work, "dangling"))
        for args in ([], [""], ["missing.arc"], ["dangling"], ["."], [self.root]):
            with self.subTest(args=args):
                self.check(self.run_program(args), b"", 0,
                           {"x.arc": archive([entry(25, 0, b"X")]), "dangling": "link"})

    @posix_only("the shell's splitting, where a quote is an ordinary character")
    def test_only_the_first_argument_counts(self):
        arc = archive([entry(25, 1, b"ONE")], b"1")
        self.put('q"x.arc', arc)
        self.check(self.run_program(['q"x.arc', "other.arc", "a b"]), line(b"ONE", 25, 1), 0,
                   {'q"x.arc': arc, "ONE": b"1"}, IGNORED)

    def test_ignored_arguments_noted_unless_the_run_is_quiet(self):
        # The note goes out once, before the run's first line or report; the
        # quiet runs (no archive opened, no entry) stay silent on both
        # streams.
        arc = archive([entry(25, 1, b"ONE")], b"1")
        self.put("a.arc", arc)
        self.put("none.arc", archive([], directory_end=4))
        self.put("short.arc", b"\x04")
        files = {"a.arc": arc, "none.arc": archive([], directory_end=4), "short.arc": b"\x04"}
        for args in (["a.arc", "b.arc"], ["a.arc", "b.arc", "c.arc", "d.arc"]):
            with self.subTest(args=args):
                self.check(self.run_program(args), line(b"ONE", 25, 1), 0,
                           dict(files, ONE=b"1"), IGNORED)
                os.remove(os.path.join(self.work, "ONE"))
        self.check(self.run_program(["short.arc", "b.arc"]), report(100, b"0001:0010"), 100,
                   files, IGNORED + cause(b"short.arc", END))
        for args in (["missing.arc", "a.arc"], ["none.arc", "a.arc"], [".", "a.arc"]):
            with self.subTest(args=args):
                self.check(self.run_program(args), b"", 0, files, b"")


    @windows_only
    def test_command_line_split_the_windows_way(self):
        arc = archive([entry(25, 1, b"ONE")], b"1")
        os.mkdir(os.path.join(self.work, "my games"))
        self.put("my games/a.arc", arc)
        self.put("qx.arc", arc)
        for command, errors in [('extractor "my games\\a.arc"', b""),
                                ('x\tmy" "games\\a.arc other', IGNORED),
                                ('"C:\\Program Files\\extractor.exe" "my games/a.arc" "b c"',
                                 IGNORED),
                                ('extractor q"x".arc', b""), ('extractor "qx.arc', b"")]:
            with self.subTest(command=command):
                self.check(self.run_command_line(command), line(b"ONE", 25, 1), 0,
                           {"my games": "dir", "my games/a.arc": arc, "qx.arc": arc,
                            "ONE": b"1"}, errors)
                os.remove(os.path.join(self.work, "ONE"))
        for command in ["extractor", 'extractor "" qx.arc', '"extractor qx.arc"']:
            with self.subTest(command=command):
                self.check(self.run_command_line(command), b"", 0,
                           {"my games": "dir", "my games/a.arc": arc, "qx.arc": arc})


    @windows_only
    def test_archive_names_beyond_the_code_page(self):
        # Cyrillic, Greek, CJK and a character outside the Basic Multilingual
        # Plane, in the archive's name and the directory that holds it.
        arc = archive([entry(25, 2, b"A.DAT")], b"ok")
        for directory, name in [("Папка", "Архив.ARC"), ("Φάκελος", "Αρχείο.ARC"),
                                ("目录", "档案.ARC"), ("\U0001d11e", "\U0001d11e.ARC")]:
            with self.subTest(name=name):
                os.mkdir(os.path.join(self.work, directory))
                self.put(directory + "/" + name, arc)
                for path in [name, directory + "\\" + name]:
                    if path == name:
                        shutil.copyfile(os.path.join(self.work, directory, name),
                                        os.path.join(self.work, name))
                    self.check(self.run_program([path]), line(b"A.DAT", 25, 2), 0,
                               {directory: "dir", directory + "/" + name: arc, name: arc,
                                "A.DAT": b"ok"})
                    os.remove(os.path.join(self.work, "A.DAT"))
                shutil.rmtree(os.path.join(self.work, directory))
                os.remove(os.path.join(self.work, name))

    @windows_only
    def test_command_line_beyond_the_code_page(self):
        # Started with CreateProcessW: an 8-bit command line would hold
        # ?????.ARC, which opens nothing.
        arc = archive([entry(25, 2, b"A.DAT")], b"ok")
        self.put("Архив.ARC", arc)
        self.check(self.run_command_line("extractor Архив.ARC"), line(b"A.DAT", 25, 2), 0,
                   {"Архив.ARC": arc, "A.DAT": b"ok"})


class Chunking(Case):
    def test_sizes_around_the_block(self):
        for size in (1, BLOCK - 1, BLOCK, BLOCK + 1, 3 * BLOCK + 17):
            with self.subTest(size=size):
                data = pattern(size + 10)
                arc = archive([entry(30, size, b"M")], data)
                self.check(self.extract(arc), line(b"M", 30, size), 0,
                           {"a.arc": arc, "M": arc[30:30 + size]})

    def test_cut_short_keeps_the_full_chunks(self):
        size = 3 * BLOCK
        arc = archive([entry(25, size, b"M")], pattern(2 * BLOCK + 100))
        self.check(self.extract(arc), line(b"M", 25, size) + report(100, b"0001:0083"), 100,
                   {"a.arc": arc, "M": arc[25:25 + 2 * BLOCK]}, cause(b"M", END))

    def test_overlapping_members_each_copied_whole(self):
        data = pattern(BLOCK + 500)
        arc = archive([entry(100, BLOCK + 400, b"A"), entry(50, 600, b"B")], data)
        self.check(self.extract(arc), line(b"A", 100, BLOCK + 400) + line(b"B", 50, 600), 0,
                   {"a.arc": arc, "A": arc[100:100 + BLOCK + 400], "B": arc[50:650]})


class Directory(Case):
    def test_too_short_for_the_directory_end(self):
        for arc in (b"", b"\x04\x00\x00"):
            with self.subTest(length=len(arc)):
                self.check(self.extract(arc), report(100, b"0001:0010"), 100, {"a.arc": arc},
                           cause(b"a.arc", END))

    def test_no_entries_below_the_directory_end(self):
        for end in (4, 0, -1, INT_MIN):
            with self.subTest(end=end):
                arc = archive([entry(25, 1, b"X")], b"x", directory_end=end)
                self.check(self.extract(arc), b"", 0, {"a.arc": arc})

    def test_partial_entry_read_across_the_end(self):
        data = pattern(40)
        for extra in (1, 20):
            with self.subTest(extra=extra):
                arc = archive([entry(67, 10, b"A"), entry(77, 30, b"B"), entry(0, 0, b"C")],
                              data, directory_end=4 + 21 + extra)
                self.check(self.extract(arc), line(b"A", 67, 10) + line(b"B", 77, 30), 0,
                           {"a.arc": arc, "A": arc[67:77], "B": arc[77:107]})

    def test_directory_cut_short(self):
        arc = archive([entry(25, 10, b"A")], pattern(10), directory_end=4 + 42)
        self.check(self.extract(arc), line(b"A", 25, 10) + report(100, b"0001:0031"), 100,
                   {"a.arc": arc, "A": arc[25:35]}, cause(b"a.arc", END))


class Names(Case):
    def test_refused_creates(self):
        os.mkdir(os.path.join(self.work, "D"))
        # The system's own refusals have the system's words; the names that
        # leave the directory are refused with the reason.
        leaves = b"leaves the current directory"
        cases = [(b"NODIR/A.DAT", 3, None), (b"NODIR\\A.DAT", 3, None), (b"D", 5, None),
                 (b"../OUT.DAT", 5, leaves), (b"..\\OUT.DAT", 5, leaves),
                 (b"/XTRTEST.DAT", 5, leaves), (b"\\XTRTEST.DAT", 5, leaves),
                 (b"C:OUT.DAT", 5, leaves), (b"D/../../OUT", 5, leaves), (b"..", 5, leaves)]
        for name, code, why in cases:
            with self.subTest(name=name):
                arc = archive([entry(46, 2, b"FIRST"), entry(46, 2, name)], b"ok")
                self.check(self.extract(arc), line(b"FIRST", 46, 2) + report(code, b"0001:0058"),
                           code, {"a.arc": arc, "FIRST": b"ok", "D": "dir"},
                           cause(name, why) if why else None)
                self.assertFalse(os.path.exists("/XTRTEST.DAT"))

    @windows_only
    def test_names_the_system_would_misdirect(self):
        # Devices, streams and names the system renames: refused before the
        # line, so nothing is written anywhere for them.
        os.mkdir(os.path.join(self.work, "SUB"))
        reasons = {
            b"a Windows device name": [
                b"CON", b"prn", b"AUX.H", b"nul.dat", b"CON.TXT", b"COM1.TXT", b"LPT1",
                b"COM\xb9", b"CONIN$", b"conout$", b"SUB\\NUL", b"SUB/nul.x", b"NUL:",
                b"NUL .txt", b"nul.", b"CON ."],
            b"an alternate data stream": [b"AB:C", b"A.ARC:S", b"FIRST::$DATA"],
            b"would be renamed by Windows": [b"A.", b"A ", b"SUB.\\X", b"SUB /X"],
        }
        for why, names in reasons.items():
            for name in names:
                with self.subTest(name=name):
                    arc = archive([entry(46, 2, b"FIRST"), entry(46, 2, name)], b"ok")
                    self.check(self.extract(arc),
                               line(b"FIRST", 46, 2) + report(5, b"0001:0058"), 5,
                               {"a.arc": arc, "FIRST": b"ok", "SUB": "dir"}, cause(name, why))

    @windows_only
    def test_member_names_read_in_the_ansi_code_page(self):
        # The files the 8-bit calls made: 0xC9 is É and 0x80 is €; the line
        # keeps the stored bytes when redirected, and a console shows the
        # characters.
        os.mkdir(os.path.join(self.work, "ÉTÉ"))
        arc = archive([entry(67, 2, b"CAF\xc9.DAT"), entry(67, 1, b"\x80"),
                       entry(68, 1, b"\xc9T\xc9\\\xc9")], b"ok")
        lines = line(b"CAF\xc9.DAT", 67, 2) + line(b"\x80", 67, 1) + line(b"\xc9T\xc9\\\xc9", 68, 1)
        files = {"a.arc": arc, "CAFÉ.DAT": b"ok", "€": b"o", "ÉTÉ": "dir", "ÉTÉ/É": b"k"}
        self.check(self.extract(arc), lines, 0, files)
        self.assertEqual(self.run_on_console(["a.arc"]), (0, lines.decode(ANSI).encode()))
        self.assertEqual(self.left(), files)

    @windows_only
    def test_cause_line_shows_each_name_in_its_characters(self):
        # The archive's path is the command line's text, a member's name the
        # archive's bytes: redirected, both in the ANSI code page; on a
        # console, their characters.
        self.put("Архив.ARC", b"\x01")
        self.check(self.run_program(["Архив.ARC"]), report(100, b"0001:0010"), 100,
                   {"Архив.ARC": b"\x01"}, cause(b"?????.ARC", END))
        self.assertEqual(self.run_on_console(["Архив.ARC"], stdout=subprocess.DEVNULL),
                         (100, cause("Архив.ARC".encode(), END).replace(b"\n", b"\r\n")))
        arc = archive([entry(25, 5, b"CAF\xc9.DAT")], b"ab")
        result = self.extract(arc)
        self.assertEqual(result.stderr, cause(b"CAF\xc9.DAT", END))
        self.assertEqual(self.run_on_console(["a.arc"], stdout=subprocess.DEVNULL),
                         (100, cause("CAFÉ.DAT".encode(), END).replace(b"\n", b"\r\n")))

    @windows_only
    def test_cause_line_in_the_code_page_of_its_script(self):
        # Under a Russian locale the ANSI code page is 1251: a member's
        # Cyrillic name and the system's words in its bytes, redirected as
        # they are and on a console as their characters; an archive's Greek
        # path, which the code page lacks, redirected as its default
        # character.
        env = locale_environment("ru_RU")
        if env is None:
            self.skipTest("no ru_RU locale can be compiled here (localedef, locales)")
        self.put("a.arc", archive([entry(25, 2, "SFX\\звук.qvs".encode("cp1251"))], b"ab"))
        result = self.run_program(["a.arc"], env=env)
        self.assertEqual((result.returncode, result.stdout), (3, report(3, b"0001:0058")))
        self.assertRegex(result.stderr, rb"\Aextractor: SFX\\\xe7\xe2\xf3\xea\.qvs: [^\n]+\n\Z")
        self.assertEqual(self.run_on_console(["a.arc"], subprocess.DEVNULL, env),
                         (3, result.stderr.decode("cp1251").encode().replace(b"\n", b"\r\n")))
        self.put("Ήχος.ARC", b"\x01")
        result = self.run_program(["Ήχος.ARC"], env=env)
        self.assertEqual((result.returncode, result.stderr), (100, cause(b"????.ARC", END)))
        self.assertEqual(self.run_on_console(["Ήχος.ARC"], subprocess.DEVNULL, env),
                         (100, cause("Ήχος.ARC".encode(), END).replace(b"\n", b"\r\n")))

    def test_cause_line_keeps_a_long_path_whole(self):
        # The line goes out in pieces of 256 bytes; this path's 128th "é" has
        # its first byte at 255 and its second at 256, in UTF-8.
        path = "é" * 100 + "/" + "é" * 28 + ".ARC"
        self.assertEqual(len(path.encode()[:256].decode(errors="ignore").encode()), 255)
        os.mkdir(os.path.join(self.work, "é" * 100))
        self.put(path, b"\x01")
        shown = path.encode(ANSI) if WINDOWS else path.encode()
        self.check(self.run_program([path]), report(100, b"0001:0010"), 100,
                   {"é" * 100: "dir", path: b"\x01"}, cause(shown, END))

    @posix_only("the Windows build refuses these names")
    def test_names_special_only_on_windows_are_plain_files(self):
        names = [b"NUL", b"con.txt", b"AB:C", b"A.", b"A "]
        arc = archive([entry(4 + 21 * len(names), 1, name) for name in names], b"x")
        self.check(self.extract(arc), b"".join(line(n, 4 + 21 * len(names), 1) for n in names),
                   0, {"a.arc": arc, **{n.decode(): b"x" for n in names}})

    def test_a_lone_dot_component_stays_in_place(self):
        os.mkdir(os.path.join(self.work, "SUB"))
        arc = archive([entry(46, 1, b".\\A"), entry(47, 1, b"SUB/./B")], b"ab")
        self.check(self.extract(arc), line(b".\\A", 46, 1) + line(b"SUB/./B", 47, 1), 0,
                   {"a.arc": arc, "SUB": "dir", "A": b"a", "SUB/B": b"b"})

    def test_member_that_is_the_archive_is_refused(self):
        # By the same name, through either kind of link, or by a name the
        # system resolves to it; a later member is never reached.
        os.mkdir(os.path.join(self.work, "SUB"))
        self.put("a.arc", b"")
        os.link(os.path.join(self.work, "a.arc"), os.path.join(self.work, "HARD"))
        os.symlink("a.arc", os.path.join(self.work, "SYM"))
        os.symlink("../a.arc", os.path.join(self.work, "SUB", "UP"))
        names = [b"a.arc", b"./a.arc", b".\\a.arc", b"HARD", b"SYM", b"SUB/UP"]
        if WINDOWS:
            names += [b"A.ARC", b".\\A.aRc", b"hard"]
        for name in names:
            with self.subTest(name=name):
                arc = archive([entry(67, 3, b"A"), entry(67, 3, name), entry(67, 3, b"C")],
                              pattern(3))
                self.put("a.arc", arc)
                self.check(self.run_program(["a.arc"]),
                           line(b"A", 67, 3) + report(5, b"0001:0058"), 5,
                           {"a.arc": arc, "HARD": arc, "SYM": "link", "SUB": "dir",
                            "SUB/UP": "link", "A": pattern(3)},
                           cause(name, b"is the archive itself"))
                os.remove(os.path.join(self.work, "A"))

    def test_both_separators_reach_an_existing_subdirectory(self):
        os.mkdir(os.path.join(self.work, "SUB"))
        arc = archive([entry(46, 1, b"SUB\\A.DAT"), entry(47, 1, b"SUB/B.DAT")], b"ab")
        self.check(self.extract(arc), line(b"SUB\\A.DAT", 46, 1) + line(b"SUB/B.DAT", 47, 1), 0,
                   {"a.arc": arc, "SUB": "dir", "SUB/A.DAT": b"a", "SUB/B.DAT": b"b"})

    def test_full_length_names(self):
        arc = archive([entry(67, 1, b"ABCDEFGH.DAT\0"), entry(67, 1, b"ABCDEFGHI.DAT"),
                       entry(67, 1, b"S\0IGNORED")], b"z")
        self.check(self.extract(arc),
                   line(b"ABCDEFGH.DAT", 67, 1) + line(b"ABCDEFGHI.DAT", 67, 1) + line(b"S", 67, 1),
                   0, {"a.arc": arc, "ABCDEFGH.DAT": b"z", "ABCDEFGHI.DAT": b"z", "S": b"z"})

    def test_existing_file_truncated_and_same_name_overwritten(self):
        self.put("A", pattern(5000))
        arc = archive([entry(46, 4, b"A"), entry(50, 2, b"A")], b"firstsecond")
        self.check(self.extract(arc), line(b"A", 46, 4) + line(b"A", 50, 2), 0,
                   {"a.arc": arc, "A": b"ts"})

    @posix_only("symbolic links")
    def test_member_through_a_dangling_link_creates_its_target(self):
        # The name is taken, though not by a file: the create follows the link.
        os.mkdir(os.path.join(self.work, "SUB"))
        os.symlink("SUB/T", os.path.join(self.work, "L"))
        arc = archive([entry(25, 2, b"L")], b"ok")
        self.check(self.extract(arc), line(b"L", 25, 2), 0,
                   {"a.arc": arc, "L": "link", "SUB": "dir", "SUB/T": b"ok"})


class Faults(Case):
    def run_as_ordinary_user(self, args):
        """Runs the program so that permission bits apply: as it is for an
        ordinary user; as root, a copy of it as the unprivileged uid, since the
        build directory may lie where that uid cannot reach."""
        if os.geteuid() != 0:
            return self.run_program(args)
        with tempfile.TemporaryDirectory() as bin_dir:
            blocked = unreachable_by_others(bin_dir)
            if blocked:
                self.skipTest("as root the case needs a directory that uid %d can reach; %s "
                              "is closed to it; point TMPDIR at one that is open"
                              % (NOBODY, blocked))
            os.chmod(bin_dir, 0o755)
            program = os.path.join(bin_dir, os.path.basename(PROGRAM))
            shutil.copyfile(PROGRAM, program)
            os.chmod(program, 0o755)
            # The working directory is entered before the change of user, so
            # only its own bits matter, not those of the directories above it.
            os.chmod(self.work, 0o777)
            return subprocess.run(LAUNCHER + [program] + args, cwd=self.work,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, timeout=120,
                                  user=NOBODY, group=NOBODY, extra_groups=[])

    @posix_only("a change of user")
    def test_read_only_archive_is_extracted(self):
        arc = archive([entry(25, 3, b"R")], b"abc")
        path = self.put("a.arc", arc)
        os.chmod(path, 0o444)
        self.check(self.run_as_ordinary_user(["a.arc"]), line(b"R", 25, 3), 0,
                   {"a.arc": arc, "R": b"abc"})

    @posix_only("a change of user")
    def test_existing_read_only_member_is_refused(self):
        arc = archive([entry(46, 1, b"A"), entry(47, 1, b"RO")], b"ab")
        self.put("a.arc", arc)
        os.chmod(self.put("RO", b"old"), 0o444)
        self.check(self.run_as_ordinary_user(["a.arc"]),
                   line(b"A", 46, 1) + report(5, b"0001:0058"), 5,
                   {"a.arc": arc, "A": b"a", "RO": b"old"})

    def test_reader_gone_is_a_failed_write(self):
        arc = archive([entry(25, 1, b"A")], b"a")
        self.put("a.arc", arc)
        reader, writer = os.pipe()
        os.close(reader)
        try:
            result = subprocess.run(LAUNCHER + [PROGRAM, "a.arc"], cwd=self.work,
                                    stdin=subprocess.DEVNULL, stdout=writer,
                                    stderr=subprocess.PIPE, timeout=120)
        finally:
            os.close(writer)
        # Not ended by a signal: the write fails and the run ends with its code.
        self.assertEqual(result.returncode, 162)
        self.assertEqual(self.left(), {"a.arc": arc, "A": b"a"})
        # The console text goes out at the end, when no member is open.
        self.assertRegex(result.stderr, rb"\Aextractor: standard output: [^\n]+\n\Z")
        if not WINDOWS:
            self.assertEqual(result.stderr, cause(b"standard output", b"Broken pipe"))

    def test_long_archive_path_used_whole(self):
        outer = "d" * 40
        os.mkdir(os.path.join(self.work, outer))
        path = outer + "/" + "e" * 60 + ".arc"
        self.assertGreater(len(path), 79)
        right = archive([entry(25, 1, b"RIGHT")], b"r")
        wrong = archive([entry(25, 1, b"WRONG")], b"w")
        self.put(path, right)
        self.put(path[:79], wrong)
        self.check(self.run_program([path]), line(b"RIGHT", 25, 1), 0,
                   {outer: "dir", path: right, path[:79]: wrong, "RIGHT": b"r"})

    @windows_only
    def test_existing_hidden_member_is_refused(self):
        # Replacing a hidden file by a normal one is refused by the system.
        arc = archive([entry(46, 1, b"A"), entry(47, 1, b"HID")], b"ab")
        self.put("a.arc", arc)
        hide(self.put("HID", b"old"))
        self.check(self.run_program(["a.arc"]), line(b"A", 46, 1) + report(5, b"0001:0058"), 5,
                   {"a.arc": arc, "A": b"a", "HID": b"old"})

    @windows_only
    def test_no_standard_output_handle(self):
        names = [b"M%d" % i for i in range(8)]
        arc = archive([entry(4 + 21 * 8, 4, name) for name in names], b"data")
        self.put("a.arc", arc)
        result = self.run_command_line("extractor a.arc", no_output=True)
        self.assertEqual(result.returncode, 6)
        failing = -(-128 // len(line(names[0], 4 + 21 * 8, 4))) - 1
        files = {n.decode(): b"data" for n in names[:failing]}
        self.assertEqual(self.left(), {"a.arc": arc, **files, names[failing].decode(): b""})

    @posix_only("closing descriptors before the start; wine stands in a handle of its own")
    def test_standard_output_closed(self):
        # Enough lines to fill the console buffer while a member is open.
        names = [b"M%d" % i for i in range(8)]
        arc = archive([entry(4 + 21 * 8, 4, name) for name in names], b"data")
        self.put("a.arc", arc)

        def close_input_and_output():
            os.close(0)
            os.close(1)

        # With both closed, the archive and the member would otherwise get
        # their numbers, and the console text would land in the member.
        result = subprocess.run(LAUNCHER + [PROGRAM, "a.arc"], cwd=self.work,
                                stdin=None, stdout=None,
                                preexec_fn=close_input_and_output, timeout=120)
        self.assertEqual(result.returncode, 6)
        # The run ends at the line that fills the 128-byte buffer.
        failing = -(-128 // len(line(names[0], 4 + 21 * 8, 4))) - 1
        files = {n.decode(): b"data" for n in names[:failing]}
        self.assertEqual(self.left(), {"a.arc": arc, **files, names[failing].decode(): b""})

    def test_full_medium(self):
        os.symlink("/dev/full", os.path.join(self.work, "FULL"))
        arc = archive([entry(25, 10, b"FULL")], pattern(10))
        self.check(self.extract(arc), line(b"FULL", 25, 10) + report(101, b"0001:00B4"), 101,
                   {"a.arc": arc, "FULL": "link"},
                   None if WINDOWS else cause(b"FULL", b"No space left on device"))

    def test_negative_size_fails_its_read(self):
        for size in (-1, -BLOCK, INT_MIN):
            with self.subTest(size=size):
                arc = archive([entry(25, size, b"NEG")], pattern(BLOCK))
                self.check(self.extract(arc), line(b"NEG", 25, size) + report(100, b"0001:00A6"),
                           100, {"a.arc": arc, "NEG": b""}, cause(b"NEG", b"has a negative size"))

    @posix_only("a FIFO that blocks the create")
    def test_interrupt_while_blocked_creating_a_member(self):
        os.mkfifo(os.path.join(self.work, "PIPE"))
        arc = archive([entry(46, 3, b"A"), entry(46, 3, b"PIPE")], b"abc")
        self.put("a.arc", arc)
        process = subprocess.Popen(LAUNCHER + [PROGRAM, "a.arc"], cwd=self.work,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        try:
            self.wait_blocked(process.pid)
            process.send_signal(signal.SIGINT)
            stdout, stderr = process.communicate(timeout=60)
        finally:
            process.kill()
        self.assertEqual(stdout, line(b"A", 46, 3))
        self.assertEqual(stderr, b"")
        self.assertEqual(process.returncode, 255)
        self.assertEqual(self.left(), {"a.arc": arc, "A": b"abc", "PIPE": "fifo"})

    @staticmethod
    def wait_blocked(pid):
        """Waits until the process sleeps in the open of the FIFO, as far as
        the host shows it; otherwise gives it a few seconds."""
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            try:
                with open("/proc/%d/wchan" % pid) as f:
                    wchan = f.read()
            except OSError:
                wchan = "0"
            if "fifo" in wchan or "partner" in wchan:
                return
            time.sleep(0.02)


def main():
    """Runs the cases of the script that was started: this one, or one that
    shares its command line and helpers."""
    global PROGRAM, LAUNCHER, COMMAND_LINE_RUNNER
    options, argv = e2e_base.parse()
    PROGRAM, LAUNCHER = options.program, options.launcher
    COMMAND_LINE_RUNNER = options.command_line_runner
    unittest.main(argv=argv)


if __name__ == "__main__":
    main()
