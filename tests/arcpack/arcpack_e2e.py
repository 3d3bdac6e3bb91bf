#!/usr/bin/env python3
"""End-to-end cases for arcpack: each runs the program in a fresh temporary
directory and checks the archive it writes byte for byte, its lines, its exit
status and that nothing else is left; the round trips run the extractor too.

Usage: arcpack_e2e.py --program PATH --extractor PATH [--launcher WORDS]
                     [--windows] [--command-line-runner PATH] [unittest args]

ARCPACK_E2E_SEED picks the generated archives of the round trips (default 1),
so that a failure reproduces.
"""
import os
import random
import re
import resource
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
from archive_host import e2e_base
from console_capture import locale_environment, run_on_console
from fixtures import archive, entry, pattern, without_wine_notices

PROGRAM = ""
EXTRACTOR = ""
LAUNCHER = []
COMMAND_LINE_RUNNER = None
WINDOWS = "--windows" in sys.argv
SEED = int(os.environ.get("ARCPACK_E2E_SEED", "1"))
# The ANSI code page of a wine prefix made under LC_ALL=C.UTF-8.
ANSI = "cp1252"
LIMIT = 2**31 - 1


def posix_only(reason):
    return unittest.skipIf(WINDOWS, "POSIX only: " + reason)


def windows_only(case):
    return unittest.skipUnless(WINDOWS, "Windows only")(case)


def line(name, offset, size):
    return b"Packing %s @ %d, size %d...\r\n" % (name, offset, size)


def packed(members):
    """The archive arcpack writes for (name, data) pairs, and its lines."""
    offset = 4 + 21 * len(members)
    entries, lines = [], b""
    for name, data in members:
        entries.append(entry(offset, len(data), name))
        lines += line(name, offset, len(data))
        offset += len(data)
    return archive(entries, b"".join(data for _, data in members)), lines


def listing(arc):
    """What arcpack --list prints for a well-formed archive."""
    count = (struct.unpack_from("<i", arc)[0] - 4) // 21
    fields = (struct.unpack_from("<ii13s", arc, 4 + 21 * i) for i in range(count))
    return b"".join(b"%s @ %d, size %d\r\n" % (name.split(b"\0")[0], offset, size)
                    for offset, size, name in fields)


def host_name(name):
    """The file name, in the host's text, that a member's bytes make."""
    text = name.decode(ANSI) if WINDOWS else os.fsdecode(name)
    return text.replace("\\", "/")


# Bytes a name may hold on both hosts besides the separators, on Windows only
# those the code page maps (the test writes such files itself).
NAME_BYTES = [b for b in range(0x20, 0x100)
              if b != 0x7F and chr(b) not in '<>"|?*:/\\'
              and (not WINDOWS or b not in (0x81, 0x8D, 0x8F, 0x90, 0x9D))]
DEVICES = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}
FOLDERS = [b"S1", b"S2", b"S2\\T", b"S2/T"]


def portable_component(rng, length):
    while True:
        part = bytes(rng.choice(NAME_BYTES) for _ in range(length))
        stem = part.split(b".")[0].rstrip(b" ").upper()
        device = stem.decode("latin-1") in DEVICES or (
            len(stem) == 4 and stem[:3] in (b"COM", b"LPT") and
            (stem[3:].isdigit() or stem[3] in (0xB9, 0xB2, 0xB3)))
        if part[-1:] not in (b".", b" ") and not device and part != b"..":
            return part


# The ANSI code pages a Windows extractor may read names in; two names that
# one of them makes one file are refused.
CODE_PAGES = ("cp1252", "cp1250", "cp1251", "cp932")


def keys(name):
    """The name as each code page's Windows tells files apart, near enough
    for the generated names to keep clear of one another: characters
    upper-cased, undefined bytes all alike, separators and `.` dropped."""
    found = []
    for page in CODE_PAGES:
        text = name.decode(page, errors="replace").replace("\ufffd", "?")
        parts = [p for p in text.replace("\\", "/").split("/") if p not in ("", ".")]
        found.append("/".join(parts).upper())
    return found


def generated_members(rng):
    """A well-formed archive's members: at least one, sizes from 0, names of
    every byte both hosts allow and up to 13 bytes, some in subfolders; no
    two one file."""
    count = rng.choice([1, 2, 5, 12, 40])
    members, taken = [], set()
    while len(members) < count:
        folder = rng.choice([None, None] + FOLDERS)
        room = 13 - (len(folder) + 1 if folder else 0)
        name = portable_component(rng, rng.randint(1, room))
        if folder:
            name = folder + rng.choice([b"\\", b"/"]) + name
        # Apart in every code page, and no file where a folder is.
        mine = set(enumerate(keys(name)))
        if mine & taken or any(k.split("/")[0] in ("S1", "S2") for _, k in mine) and not folder:
            continue
        taken |= mine
        size = rng.choice([0, 1, 7, 300, 10240, 10241, 65536, (1 << 20) - 3, (1 << 20) + 5,
                           rng.randint(0, 50000)])
        members.append((name, bytes(rng.getrandbits(8) for _ in range(min(size, 64))) *
                        (size // 64) + pattern(size % 64, seed=len(members))))
    return members


class Case(e2e_base.WorkCase):
    def put(self, name, data, base=None):
        path = os.path.join(base or self.work, host_name(name) if isinstance(name, bytes)
                            else name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def run_program(self, args, stdin=b"", cwd=None, program=None, **options):
        return subprocess.run(LAUNCHER + [program or PROGRAM] + args, cwd=cwd or self.work,
                              input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=120, **options)

    def tree(self, top=None):
        """Every file under top (default: the work directory) by content,
        the rest by kind."""
        top = top or self.work
        found = {}
        for base, dirs, files in os.walk(top):
            for name in dirs + files:
                path = os.path.join(base, name)
                mode = os.lstat(path).st_mode
                if stat.S_ISLNK(mode):
                    found[os.path.relpath(path, top)] = "link"
                elif stat.S_ISDIR(mode):
                    found[os.path.relpath(path, top)] = "dir"
                else:
                    with open(path, "rb") as f:
                        found[os.path.relpath(path, top)] = f.read()
        return found

    def assert_refused(self, result, errors, before):
        """Status 1, nothing on standard output, these lines (bytes, or
        patterns when compiled) on standard error, nothing written."""
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stdout, b"")
        got = result.stderr.split(b"\n")
        self.assertEqual(got[-1], b"")
        self.assertEqual(len(got) - 1, len(errors), result.stderr)
        for actual, expected in zip(got, errors):
            if isinstance(expected, bytes):
                self.assertEqual(actual, expected)
            else:
                self.assertRegex(actual, expected)  # a compiled pattern
        self.assertEqual(self.tree(), before)
        self.assertEqual(os.listdir(self.root), ["work"])


class RoundTrip(Case):
    def assert_listed_back(self, arc, folder, name="a.arc"):
        """arcpack --list of the archive root/name (which holds arc) names
        each member as the extractor's line does, and packed from the list
        in folder gives the archive again byte for byte."""
        listed = self.run_program(["--list", "../" + name], cwd=folder)
        self.assertEqual((listed.returncode, listed.stderr), (0, b""))
        self.assertEqual(listed.stdout, listing(arc))
        again = self.run_program(["../listed.arc"], stdin=listed.stdout, cwd=folder)
        self.assertEqual((again.returncode, again.stderr), (0, b""))
        with open(os.path.join(self.root, "listed.arc"), "rb") as f:
            self.assertEqual(f.read(), arc)
        os.remove(os.path.join(self.root, "listed.arc"))

    def test_extracted_archives_pack_back_byte_for_byte(self):
        rng = random.Random(SEED)
        for trial in range(12 if WINDOWS else 30):
            members = generated_members(rng)
            with self.subTest(seed=SEED, trial=trial, names=[n for n, _ in members]):
                arc, lines = packed(members)
                out = tempfile.mkdtemp(dir=self.root)
                for folder in (b"S1", b"S2/T"):
                    os.makedirs(os.path.join(out, host_name(folder)))
                with open(os.path.join(self.root, "a.arc"), "wb") as f:
                    f.write(arc)
                extracted = self.run_program(["../a.arc"], cwd=out, program=EXTRACTOR)
                self.assertEqual(extracted.returncode, 0, extracted.stderr)
                result = self.run_program(["../b.arc"], stdin=extracted.stdout, cwd=out)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(result.stdout, lines)
                with open(os.path.join(self.root, "b.arc"), "rb") as f:
                    self.assertEqual(f.read(), arc)
                self.assert_listed_back(arc, out)
                for name in ("a.arc", "b.arc"):
                    os.remove(os.path.join(self.root, name))

    def test_packed_folders_extract_to_the_same_files(self):
        rng = random.Random(SEED + 1)
        for trial in range(6 if WINDOWS else 15):
            members = generated_members(rng)
            with self.subTest(seed=SEED, trial=trial, names=[n for n, _ in members]):
                source = tempfile.mkdtemp(dir=self.root)
                target = tempfile.mkdtemp(dir=self.root)
                for folder in (b"S1", b"S2/T"):
                    for top in (source, target):
                        os.makedirs(os.path.join(top, host_name(folder)))
                for name, data in members:
                    self.put(name, data, source)
                listing = b"".join(name + rng.choice([b"\n", b"\r\n"]) for name, _ in members)
                result = self.run_program([os.path.join(self.root, "new.arc")], stdin=listing,
                                          cwd=source)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                extracted = self.run_program(["../new.arc"], cwd=target, program=EXTRACTOR)
                self.assertEqual(extracted.returncode, 0, extracted.stderr)
                self.assertEqual(self.tree(target), self.tree(source))
                with open(os.path.join(self.root, "new.arc"), "rb") as f:
                    self.assert_listed_back(f.read(), source, "new.arc")
                os.remove(os.path.join(self.root, "new.arc"))

    def test_thirteen_byte_names_come_back_whole(self):
        # The field holds no zero byte then; the extractor takes all 13.
        members = [(b"ABCDEFGHI.DAT", b"thirteen"), (b"SUB\\ABCD.EFG", b"in a folder"),
                   (b"B", b"")]
        arc, lines = packed(members)
        self.assertNotIn(b"ABCDEFGHI.DAT\0", arc)
        for name, data in members:
            self.put(name, data)
        result = self.run_program(["../t.arc"], stdin=b"ABCDEFGHI.DAT\nSUB\\ABCD.EFG\nB\n")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, lines, b""))
        with open(os.path.join(self.root, "t.arc"), "rb") as f:
            self.assertEqual(f.read(), arc)
        out = os.path.join(self.root, "out")
        os.makedirs(os.path.join(out, "SUB"))
        extracted = self.run_program(["../t.arc"], cwd=out, program=EXTRACTOR)
        self.assertEqual(extracted.returncode, 0, extracted.stderr)
        self.assertEqual(self.tree(out), self.tree())
        again = self.run_program(["../again.arc"], stdin=extracted.stdout, cwd=out)
        self.assertEqual((again.returncode, again.stderr), (0, b""))
        with open(os.path.join(self.root, "again.arc"), "rb") as f:
            self.assertEqual(f.read(), arc)
        self.assert_listed_back(arc, out, "again.arc")


class Lists(Case):
    def test_line_ends_blank_lines_and_announcements(self):
        members = [(b"A.DAT", b"abc"), (b"SUB\\B", pattern(20000)), (b"C", b""),
                   (b"A @ 1", b"at")]
        for name, data in members:
            self.put(name, data)
        before = self.tree()
        arc, lines = packed(members)
        listing = (b"\n  \nA.DAT\r\nExtracting SUB\\B @ 9, size -3...\r\n\t\nC\n"
                   b"Extracting A @ 1 @ 2147483647, size 0...")
        result = self.run_program(["n.arc"], stdin=listing)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, lines, b""))
        self.assertEqual(self.tree(), dict(before, **{"n.arc": arc}))

    def test_lists_with_a_byte_order_mark(self):
        # Read as UTF-8 or UTF-16; the names stored in the bytes of the
        # host's names: UTF-8 on POSIX, the ANSI code page on Windows.
        name = "CAFÉ.DAT"
        stored = name.encode(ANSI if WINDOWS else "utf-8")
        self.put(stored, b"coffee")
        self.put(b"B", b"b")
        arc, lines = packed([(stored, b"coffee"), (b"B", b"b")])
        text = name + "\r\nB\r\n"
        for encoding in ("utf-8-sig", "utf-16-le", "utf-16-be"):
            with self.subTest(encoding=encoding):
                mark = "\ufeff" if encoding != "utf-8-sig" else ""
                result = self.run_program(["m.arc"], stdin=(mark + text).encode(encoding))
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (0, lines, b""))
                with open(os.path.join(self.work, "m.arc"), "rb") as f:
                    self.assertEqual(f.read(), arc)
                os.remove(os.path.join(self.work, "m.arc"))

    @windows_only
    def test_names_read_in_the_ansi_code_page(self):
        # Without a mark the bytes are the code page's, as the extractor's
        # redirected lines are: C9 is É.
        self.put(b"CAF\xc9.DAT", b"coffee")
        arc, lines = packed([(b"CAF\xc9.DAT", b"coffee")])
        result = self.run_program(["w.arc"], stdin=b"CAF\xc9.DAT\r\n")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, lines, b""))
        self.assertEqual(self.tree()["w.arc"], arc)


class Listing(Case):
    def test_refused_members_listed_and_told(self):
        # Standard output stays the whole list; each member the extractor
        # would refuse, or that a line cannot stand for, has its line on
        # standard error, in directory order.
        entries = [(172, 1, b"OK"), (172, 1, b"../UP"), (172, -1, b"NEG"), (170, 5, b"FAR"),
                   (-1, 1, b"TOP"), (-1, 0, b"ZERO"), (172, 1, b""), (172, 1, b"LINE\nFEED")]
        arc = archive([entry(*e) for e in entries], b"x")
        self.assertEqual(len(arc), 173)
        self.put("a.arc", arc)
        result = self.run_program(["--list", "a.arc"])
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout,
                         b"OK @ 172, size 1\r\n../UP @ 172, size 1\r\nNEG @ 172, size -1\r\n"
                         b"FAR @ 170, size 5\r\nTOP @ -1, size 1\r\nZERO @ -1, size 0\r\n"
                         b" @ 172, size 1\r\nLINE\\x0AFEED @ 172, size 1\r\n")
        refused = b"the extractor refuses it: "
        self.assertEqual(result.stderr.split(b"\n"), [
            b"arcpack: ../UP @ 172, size 1: " + refused + b"leaves the current directory",
            b"arcpack: NEG @ 172, size -1: " + refused + b"it has a negative size",
            b"arcpack: FAR @ 170, size 5: " + refused + b"its data ends at byte 175, past the "
            b"end of the archive (173 bytes)",
            b"arcpack: TOP @ -1, size 1: " + refused + b"its data ends at byte 4294967296, past "
            b"the end of the archive (173 bytes)",
            b"arcpack:  @ 172, size 1: an empty name: the extractor writes its data to standard "
            b"output, and no line of a list names it",
            b"arcpack: LINE\\x0AFEED @ 172, size 1: a control character in the name, shown as "
            b"\\xNN: no line of a list holds it",
            b""])
        self.assertEqual(self.tree(), {"a.arc": arc})

    def test_names_only_windows_refuses(self):
        # What the extractor of this host would do: on Windows a device name
        # or a trailing dot is refused, on POSIX it is a plain file.
        arc = archive([entry(46, 1, b"NUL"), entry(46, 1, b"A.")], b"x")
        self.put("a.arc", arc)
        result = self.run_program(["--list", "a.arc"])
        self.assertEqual(result.stdout, b"NUL @ 46, size 1\r\nA. @ 46, size 1\r\n")
        if WINDOWS:
            self.assertEqual((result.returncode, result.stderr), (1,
                b"arcpack: NUL @ 46, size 1: the extractor refuses it: a Windows device name\n"
                b"arcpack: A. @ 46, size 1: the extractor refuses it: would be renamed by "
                b"Windows\n"))
        else:
            self.assertEqual((result.returncode, result.stderr), (0, b""))

    def test_archives_of_no_member_and_malformed_ones(self):
        one = [entry(25, 1, b"A")]
        cases = [
            (archive([]), 0, b"", b""),
            (b"", 1, b"", b"arcpack: a.arc: shorter than the 4 bytes that say where the "
                          b"directory ends\n"),
            (archive(one, b"a", directory_end=0), 1, b"",
             b"arcpack: a.arc: the directory ends at byte 0, before it starts at byte 4; the "
             b"extractor takes it for no member\n"),
            (archive([entry(46, 1, b"A"), entry(46, 1, b"B")], b"a", directory_end=4 + 21 + 3),
             1, b"A @ 46, size 1\r\nB @ 46, size 1\r\n",
             b"arcpack: a.arc: the directory ends at byte 28, inside an entry (entries are 21 "
             b"bytes from byte 4); the extractor reads that entry whole\n"),
            (archive(one, b"a", directory_end=2**31 - 1), 1, b"A @ 25, size 1\r\n",
             b"arcpack: a.arc: the directory ends at byte 2147483647, past the end of the "
             b"archive (26 bytes)\n"),
        ]
        for arc, status, stdout, stderr in cases:
            with self.subTest(arc=arc[:8]):
                self.put("a.arc", arc)
                result = self.run_program(["--list", "a.arc"])
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (status, stdout, stderr))

    @posix_only("the standard output on /dev/full")
    def test_standard_output_on_a_full_medium(self):
        self.put("a.arc", packed([(b"A.DAT", b"a")])[0])
        with open("/dev/full", "wb") as full:
            result = subprocess.run(LAUNCHER + [PROGRAM, "--list", "a.arc"], cwd=self.work,
                                    stdout=full, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((result.returncode, result.stderr),
                         (1, b"arcpack: standard output: No space left on device\n"))

    def test_an_archive_that_does_not_open(self):
        os.mkdir(os.path.join(self.work, "DIR"))
        os.symlink("nowhere", os.path.join(self.work, "dangling"))
        before = self.tree()
        for path in ("missing.arc", "DIR", "dangling", "NODIR/a.arc"):
            with self.subTest(path=path):
                result = self.run_program(["--list", path])
                self.assertEqual((result.returncode, result.stdout), (1, b""))
                self.assertRegex(result.stderr, rb"\Aarcpack: %s: [^\n]+\n\Z" %
                                 re.escape(path.encode()))
                self.assertEqual(self.tree(), before)


class Refusals(Case):
    def test_each_refusal_has_its_line(self):
        os.mkdir(os.path.join(self.work, "SUB"))
        self.put("A.DAT", b"a")
        self.put("OK", b"ok")
        before = self.tree()
        # The system's words, which on Windows vary with its version.
        missing = b".+" if WINDOWS else b"No such file or directory"
        cases = [
            (b"Extracting  @ 46, size 5...", b"an empty name"),
            (b"ABCDEFGHIJ.DAT", b"longer than 13 bytes"),
            (b"../A.DAT", b"leaves the current directory"),
            (b"..\\A.DAT", b"leaves the current directory"),
            (b"/A.DAT", b"leaves the current directory"),
            (b"\\A.DAT", b"leaves the current directory"),
            (b"C:A.DAT", b"leaves the current directory"),
            (b"NUL", b"a Windows device name"),
            (b"SUB\\con.txt", b"a Windows device name"),
            (b"COM1", b"a Windows device name"),
            (b"A.DAT:S", b"an alternate data stream"),
            (b"A.", b"would be renamed by Windows"),
            (b"SUB /A", b"would be renamed by Windows"),
            (b"A?B", b"a character Windows does not allow in names"),
            (b"A*", b"a character Windows does not allow in names"),
            (b'A"B', b"a character Windows does not allow in names"),
            (b"<A>|", b"a character Windows does not allow in names"),
            (b"A\x01B", b"a control character in the name"),
            (b"A\x7f", b"a control character in the name"),
            (b"SUB", b"not a regular file"),
            (b"MISSING", missing),
        ]
        for name, why in cases:
            with self.subTest(name=name):
                shown = name.replace(b"\x01", b"\\x01").replace(b"\x7f", b"\\x7F")
                if name.startswith(b"Extracting"):
                    shown = b""
                result = self.run_program(["r.arc"], stdin=b"OK\n" + name + b"\n")
                pattern = why if name == b"MISSING" else re.escape(why)
                expected = re.compile(b"^" + re.escape(b"arcpack: %s: " % shown) + pattern + b"$")
                self.assert_refused(result, [expected], before)

    def test_every_refusal_in_one_run(self):
        self.put("A.DAT", b"a")
        before = self.tree()
        result = self.run_program(["r.arc"], stdin=b"A.DAT\nNUL\nMISSING\na.dat\n./A.DAT\nX?\n")
        self.assert_refused(result, [
            b"arcpack: NUL: a Windows device name",
            b"arcpack: X?: a character Windows does not allow in names",
            b"arcpack: a.dat: the same file as A.DAT on Windows",
            b"arcpack: ./A.DAT: the same file as A.DAT on Windows",
            re.compile(rb"^arcpack: MISSING: .+")], before)

    def test_lists_of_no_member_from_the_extractor(self):
        # A missing archive extracts to nothing; an extraction cut short ends
        # its list with its report. Neither makes an archive.
        with open(os.path.join(self.work, "cut.arc"), "wb") as f:
            f.write(archive([entry(46, 1, b"A.DAT"), entry(47, 1, b"MUSIC\\B.DAT")], b"ab"))
        cases = [("../missing.arc", 0, b"arcpack: standard input: the list names no member"),
                 ("cut.arc", 3, b"arcpack: standard input: the extraction this list came from "
                                b"failed (Runtime error 003 at 0001:0058.)")]
        for source, status, why in cases:
            with self.subTest(source=source):
                extracted = self.run_program([source], program=EXTRACTOR)
                self.assertEqual(extracted.returncode, status)
                before = self.tree()
                result = self.run_program(["new.arc"], stdin=extracted.stdout)
                self.assert_refused(result, [why], before)

    @posix_only("every code page at once")
    def test_names_of_one_file_in_a_windows_code_page(self):
        # Each pair is one file where one code page reads it: é É, ÿ Ÿ in
        # 1252, ą Ą in 1250, ё Ё in 1251, full-width b B in 932 (whose
        # second byte 61, an `a` elsewhere, is no letter there). µ and M
        # differ in all of them.
        cases = [
            (b"\xe9.DAT", b"\xc9.DAT", b"code pages 1252, 1250, 1251"),
            (b"\xff.DAT", b"\x9f.DAT", b"code page 1252"),
            (b"\xb9.DAT", b"\xa5.DAT", b"code page 1250"),
            (b"\xb8.DAT", b"\xa8.DAT", b"code page 1251"),
            (b"\x82\x82.DAT", b"\x82\x61.DAT", b"code page 932"),
            (b"\xb5.DAT", b"M.DAT", None),
        ]
        for first, second, pages in cases:
            with self.subTest(second=second):
                for name in (first, second):
                    self.put(name, name)
                before = self.tree()
                result = self.run_program(["../p.arc"], stdin=first + b"\n" + second + b"\n")
                if pages is None:
                    arc, lines = packed([(first, first), (second, second)])
                    self.assertEqual((result.returncode, result.stdout, result.stderr),
                                     (0, lines, b""))
                    with open(os.path.join(self.root, "p.arc"), "rb") as f:
                        self.assertEqual(f.read(), arc)
                    os.remove(os.path.join(self.root, "p.arc"))
                else:
                    self.assert_refused(result, [b"arcpack: %s: the same file as %s on Windows in %s"
                                                 % (second, first, pages)], before)
                for name in (first, second):
                    os.remove(os.path.join(self.work, host_name(name)))

    @windows_only
    def test_names_of_one_file_in_the_ansi_code_page(self):
        # é and É (E9 and C9 in code page 1252) are one file here: the
        # extractor puts both members into it, and the first is lost, so the
        # arcpack refuses the pair. ¹ and ¥ (B9 and A5), one file only where
        # code page 1250 reads them as ą and Ą, are two here and come back.
        out = os.path.join(self.root, "out")
        os.mkdir(out)
        with open(os.path.join(self.root, "two.arc"), "wb") as f:
            f.write(archive([entry(46, 5, b"\xe9.dat"), entry(51, 6, b"\xc9.dat")], b"firstsecond"))
        extracted = self.run_program(["../two.arc"], cwd=out, program=EXTRACTOR)
        self.assertEqual(extracted.returncode, 0, extracted.stderr)
        self.assertEqual(list(self.tree(out).values()), [b"second"])
        os.remove(os.path.join(self.root, "two.arc"))
        shutil.rmtree(out)

        self.put(b"\xe9.dat", b"first")
        before = self.tree()
        result = self.run_program(["c.arc"], stdin=b"\xe9.dat\r\n\xc9.dat\r\n")
        self.assert_refused(result, [b"arcpack: \xc9.dat: the same file as \xe9.dat on Windows"],
                            before)

        members = [(b"\xb9.DAT", b"one"), (b"\xa5.DAT", b"two")]
        for name, data in members:
            self.put(name, data)
        arc, lines = packed(members)
        result = self.run_program(["../k.arc"], stdin=b"\xb9.DAT\r\n\xa5.DAT\r\n")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, lines, b""))
        os.mkdir(out)
        extracted = self.run_program(["../k.arc"], cwd=out, program=EXTRACTOR)
        self.assertEqual(extracted.returncode, 0, extracted.stderr)
        self.assertEqual(self.tree(out), {host_name(n): d for n, d in members})

    def test_an_existing_archive_is_never_replaced(self):
        self.put("A.DAT", b"a")
        self.put("old.arc", b"old")
        kinds = {"old.arc": b"old"}
        os.mkdir(os.path.join(self.work, "D.ARC"))
        kinds["D.ARC"] = "dir"
        if not WINDOWS:
            os.symlink("nowhere", os.path.join(self.work, "L.ARC"))
            kinds["L.ARC"] = "link"
        before = self.tree()
        for name in kinds:
            with self.subTest(name=name):
                result = self.run_program([name], stdin=b"A.DAT\n")
                self.assert_refused(
                    result, [b"arcpack: %s: exists already; an archive is never replaced"
                             % name.encode()], before)

    def test_members_past_what_offsets_reach(self):
        # Sparse files: measured, refused, never read. Two members that end
        # the archive at exactly 2^31 - 1 bytes fit: with a missing third
        # member only that one is refused (each list has three).
        half = 2**30
        for name, size in ((b"HALF1", half), (b"HALF2", LIMIT - 4 - 3 * 21 - half),
                           (b"ONE", 1)):
            with open(self.put(name, b""), "r+b") as f:
                f.truncate(size)
        before = {k: len(v) for k, v in self.tree().items()}
        for listing, why in [
                (b"HALF1\nHALF2\nONE\n",
                 b"arcpack: ONE: the archive would pass 2147483647 bytes, the most its offsets "
                 b"reach"),
                (b"HALF1\nMISSING\nHALF2\n", None)]:
            with self.subTest(listing=listing):
                result = self.run_program(["big.arc"], stdin=listing)
                self.assertEqual((result.returncode, result.stdout), (1, b""))
                lines = result.stderr.split(b"\n")
                self.assertEqual(len(lines), 2, result.stderr)
                if why:
                    self.assertEqual(lines[0], why)
                else:
                    self.assertRegex(lines[0], rb"^arcpack: MISSING: ")
                self.assertEqual({k: len(v) for k, v in self.tree().items()}, before)

    def test_utf16_that_does_not_decode(self):
        before = self.tree()
        for listing in (b"\xff\xfeA\x00B", b"\xff\xfe\x00\xdcA\x00"):
            with self.subTest(listing=listing):
                self.assert_refused(self.run_program(["u.arc"], stdin=listing),
                                    [b"arcpack: standard input: UTF-16 that does not decode"],
                                    before)

    def test_list_lines_that_went_wrong(self):
        # What lists people make really hold, each refused with what it is.
        self.put("A", b"a")
        self.put("B", b"b")
        before = self.tree()
        joined = b"line 2: a byte-order mark in the middle of the list (two lists joined into one?)"
        blank = (b"ends in a blank, which Windows drops" if WINDOWS else
                 b"ends in a blank, which is part of the name here but dropped on Windows")
        cases = [
            (b"A\r\n" + "\ufeffB\r\n".encode(), joined),
            ("\ufeffA\r\n\ufeffB\r\n".encode(), joined),
            (b"A\r\n" + "\ufeffB\r\n".encode("utf-16-le"), joined),
            (b"A\rB\r", b"line 1: a CR inside the line; lines end in LF or CR LF, not in CR "
                         b"alone"),
            (b"A\r\r\nB\r\r\n", b"line 1: CR CR LF line ends (a list converted to CR LF twice)"),
            ("A\r\nB\r\n".encode("utf-16-le"), b"UTF-16 without a byte-order mark (every "
             b"other byte is zero); save it as UTF-8, or as UTF-16 with its mark"),
            ("A\nB\n".encode("utf-16-be"), b"UTF-16 without a byte-order mark (every other "
             b"byte is zero); save it as UTF-8, or as UTF-16 with its mark"),
        ]
        for listing, why in cases:
            with self.subTest(listing=listing):
                self.assert_refused(self.run_program(["u.arc"], stdin=listing),
                                    [b"arcpack: standard input: " + why], before)
        self.assert_refused(self.run_program(["u.arc"], stdin=b"A\nB \n"),
                            [b"arcpack: B : " + blank], before)

    @windows_only
    def test_names_the_code_page_cannot_hold(self):
        # No best fit: U+0100 would become A, and a Cyrillic letter has no
        # byte at all in code page 1252. The line shows the name as the code
        # page has it, its default character for what it lacks.
        self.put("A.DAT", b"a")
        before = self.tree()
        for text in ("\u0100.DAT", "Ж.DAT"):
            with self.subTest(text=text):
                result = self.run_program(["c.arc"], stdin=("\ufeff" + text + "\n").encode())
                self.assert_refused(result, [b"arcpack: ?.DAT: a character the ANSI code page "
                                             b"cannot hold"], before)


def project_version():
    """The version the project's CMakeLists.txt gives."""
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir)
    with open(os.path.join(top, "CMakeLists.txt")) as f:
        return re.search(r"^\s*VERSION (\S+)", f.read(), re.M).group(1).encode()


USAGE = rb"usage: arcpack ARCHIVE < LIST[^\n]*\n +arcpack --list ARCHIVE[^\n]*\n +arcpack --help \| --version\n"


class CommandLine(Case):
    def test_bad_command_lines_show_the_usage(self):
        self.put("A.DAT", b"a")
        self.put("a.arc", packed([(b"A.DAT", b"a")])[0])
        before = self.tree()
        for args in ([], ["a.arc", "b.arc"], [""], ["-h"], ["-"], ["--bogus"], ["--help=x"],
                     ["--list"], ["--list", "a.arc", "b.arc"], ["--list", ""],
                     ["b.arc", "--list"], ["--", "--", "b.arc"], ["--bogus", "--help"]):
            with self.subTest(args=args):
                result = self.run_program(args, stdin=b"A.DAT\n")
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                self.assertRegex(result.stderr, rb"\A" + USAGE + rb"\Z")
                self.assertEqual(self.tree(), before)

    def test_help_and_version_on_standard_output(self):
        # The first option met answers, whatever follows it.
        version = b"arcpack " + project_version() + b"\r\n"
        for args, shown in ([["--help"], None], [["--help", "a.arc", "-x"], None],
                            [["--list", "--help"], None], [["--version"], version],
                            [["--version", "--help"], version]):
            with self.subTest(args=args):
                result = self.run_program(args)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                if shown:
                    self.assertEqual(result.stdout, shown)
                else:
                    self.assertRegex(result.stdout, rb"\A" + USAGE.replace(rb"\n", rb"\r\n") +
                                     rb"(?:\r\n|[^\r\n]+\r\n)+\Z")
                self.assertEqual(self.tree(), {})

    def test_two_dashes_end_the_options(self):
        self.put("A.DAT", b"a")
        arc, lines = packed([(b"A.DAT", b"a")])
        result = self.run_program(["--", "-odd.arc"], stdin=b"A.DAT\n")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, lines, b""))
        self.assertEqual(self.tree()["-odd.arc"], arc)
        listed = self.run_program(["--list", "--", "-odd.arc"])
        self.assertEqual((listed.returncode, listed.stdout, listed.stderr),
                         (0, b"A.DAT @ 25, size 1\r\n", b""))

    @posix_only("a terminal as standard input")
    def test_a_terminal_on_standard_input(self):
        import pty
        master, slave = pty.openpty()
        try:
            result = subprocess.run(LAUNCHER + [PROGRAM, "t.arc"], cwd=self.work, stdin=slave,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        finally:
            os.close(slave)
            os.close(master)
        self.assertEqual(result.returncode, 2)
        self.assertRegex(result.stderr, rb"\Ausage: ")
        self.assertEqual(self.tree(), {})


class NeverHalf(Case):
    def test_a_folder_that_cannot_be_written(self):
        self.put("A.DAT", b"a")
        before = self.tree()
        for path in ("NODIR/x.arc", "A.DAT/x.arc"):
            with self.subTest(path=path):
                result = self.run_program([path], stdin=b"A.DAT\n")
                self.assert_refused(result, [re.compile(rb"^arcpack: %s: .+" % re.escape(path.encode()))], before)

    @posix_only("a file-size limit")
    def test_a_full_medium(self):
        # The limit stands in for a medium that fills in the middle of the
        # archive: the write fails, and nothing is left.
        self.put("BIG", pattern(3 << 20))
        before = self.tree()

        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))

        result = self.run_program(["f.arc"], stdin=b"BIG\n", preexec_fn=limit)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"arcpack: f.arc: File too large\n")
        self.assertEqual(self.tree(), before)

    @posix_only("a mount of its own")
    def test_a_small_file_system_that_fills(self):
        # The archive's folder is a file system of 1 MiB in a private mount
        # namespace; the members lie outside it.
        if os.geteuid() != 0:
            self.skipTest("mounting a small file system needs root")
        self.put("BIG", pattern(3 << 20))
        os.mkdir(os.path.join(self.work, "SMALL"))
        script = ('mount -t tmpfs -o size=1m tmpfs SMALL || exit 200\n'
                  '"$@"; status=$?\n'
                  'ls -A SMALL >&2\n'
                  'exit $status\n')
        result = subprocess.run(
            ["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh"] +
            LAUNCHER + [PROGRAM, "SMALL/f.arc"], cwd=self.work, input=b"BIG\n",
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        if result.returncode == 200 or (result.returncode != 1 and b"unshare" in result.stderr):
            self.skipTest("no private mount namespace with a tmpfs here: " +
                          result.stderr.decode(errors="replace").strip())
        self.assertEqual(result.returncode, 1)
        # Nothing is listed after the line: the folder was left empty.
        self.assertEqual(result.stderr, b"arcpack: SMALL/f.arc: No space left on device\n")
        self.assertEqual(sorted(os.listdir(self.work)), ["BIG", "SMALL"])

    @posix_only("the standard output on /dev/full")
    def test_standard_output_on_a_full_medium(self):
        self.put("A.DAT", b"a")
        before = self.tree()
        with open("/dev/full", "wb") as full:
            result = subprocess.run(LAUNCHER + [PROGRAM, "o.arc"], cwd=self.work, input=b"A.DAT",
                                    stdout=full, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"arcpack: standard output: No space left on device\n")
        self.assertEqual(self.tree(), before)

    def big_member(self, name="BIG"):
        path = self.put(name, pattern(1 << 20))
        with open(path, "r+b") as f:
            f.truncate(LIMIT - 4 - 21)
        return path

    def start(self, key=None, ignored=None):
        if WINDOWS and key:
            listing = os.path.join(self.root, "list.txt")
            with open(listing, "wb") as f:
                f.write(b"BIG\r\n")
            env = dict(os.environ, RUN_PROGRAM="Z:" + PROGRAM.replace("/", "\\"),
                       RUN_COMMAND_LINE="arcpack i.arc", RUN_INTERRUPT=key,
                       RUN_INPUT="Z:" + listing.replace("/", "\\"))
            return subprocess.Popen(LAUNCHER + [COMMAND_LINE_RUNNER], cwd=self.work, env=env,
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE)
        def ignore():
            # SIGQUIT would leave a core file beside the member.
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
            if ignored:
                signal.signal(ignored, signal.SIG_IGN)
        process = subprocess.Popen(LAUNCHER + [PROGRAM, "i.arc"], cwd=self.work,
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, preexec_fn=ignore)
        process.stdin.write(b"BIG\n")
        process.stdin.close()
        process.stdin = None
        return process

    def wait_for_temporary(self, at_least):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            temps = [n for n in os.listdir(self.work) if n.startswith("i.arc.tmp")]
            if temps and os.path.getsize(os.path.join(self.work, temps[0])) >= at_least:
                return temps[0]
            time.sleep(0.002)
        self.fail("no temporary file of %d bytes" % at_least)

    def test_an_interrupt_leaves_nothing(self):
        path = self.big_member()
        keys = ("C", "BREAK") if WINDOWS else (signal.SIGINT, signal.SIGTERM, signal.SIGHUP,
                                               signal.SIGQUIT)
        for key in keys:
            with self.subTest(key=key):
                process = self.start(key)
                try:
                    self.wait_for_temporary(4 << 20)
                    if WINDOWS:
                        # The runner raises the key when its input speaks.
                        stdout, stderr = process.communicate(b"\n", timeout=90)
                    else:
                        process.send_signal(key)
                        stdout, stderr = process.communicate(timeout=60)
                finally:
                    process.kill()
                expected = 0xC000013A if WINDOWS else -key
                self.assertIn(process.returncode, (expected, expected & 0xFF))
                self.assertEqual(without_wine_notices(stderr), b"")
                self.assertEqual(sorted(os.listdir(self.work)), ["BIG"])
                self.assertEqual(os.path.getsize(path), LIMIT - 4 - 21)

    @unittest.skipIf(WINDOWS, "POSIX signals")
    def test_a_signal_ignored_by_the_caller_stays_ignored(self):
        # As under nohup: the hangup passes, and only a later SIGTERM ends it.
        self.big_member()
        process = self.start(ignored=signal.SIGHUP)
        try:
            self.wait_for_temporary(4 << 20)
            process.send_signal(signal.SIGHUP)
            time.sleep(0.1)
            self.assertIsNone(process.poll())
            process.send_signal(signal.SIGTERM)
            process.communicate(timeout=60)
        finally:
            process.kill()
        self.assertEqual(process.returncode, -signal.SIGTERM)
        self.assertEqual(sorted(os.listdir(self.work)), ["BIG"])

    def test_a_member_that_shrinks_while_packed(self):
        path = self.big_member()
        process = self.start()
        try:
            self.wait_for_temporary(4 << 20)
            os.truncate(path, 1 << 20)
            stdout, stderr = process.communicate(timeout=60)
        finally:
            process.kill()
        self.assertEqual(process.returncode, 1)
        self.assertEqual(stderr, b"arcpack: BIG: changed its size while it was packed\n")
        self.assertEqual(sorted(os.listdir(self.work)), ["BIG"])


class Sync(Case):
    """What the system is asked to do on the way to the medium, seen and
    made to fail through strace."""

    def setUp(self):
        super().setUp()
        if WINDOWS or LAUNCHER or not shutil.which("strace"):
            self.skipTest("needs strace and a native POSIX build")
        os.mkdir(os.path.join(self.work, "SUB"))
        self.put("A.DAT", pattern(3000))

    def traced(self, inject=None):
        log = os.path.join(self.root, "trace")
        words = ["strace", "-f", "-qq", "-o", log, "-e",
                 "trace=openat,open,fsync,fdatasync,rename,renameat,renameat2,link,linkat"]
        if inject:
            words += ["-e", "inject=" + inject]
        result = subprocess.run(words + [PROGRAM, "SUB/s.arc"], cwd=self.work,
                                input=b"A.DAT\n", stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=120)
        if b"PTRACE" in result.stderr or b"ptrace" in result.stderr:
            self.skipTest("strace may not trace here: " + result.stderr.decode(errors="replace"))
        with open(log) as f:
            calls = [re.sub(r"^\d+ +", "", c) for c in f.read().splitlines()]
        os.remove(log)
        return result, calls

    def test_the_archive_is_synced_before_its_name_and_the_folder_after(self):
        result, calls = self.traced()
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        temp = next(c for c in calls if '"SUB/s.arc.tmp' in c and "O_CREAT" in c)
        fd = temp.rsplit("= ", 1)[1]
        synced = next(i for i, c in enumerate(calls)
                      if c.startswith("fsync(%s)" % fd) and c.endswith("= 0"))
        moved = next(i for i, c in enumerate(calls)
                     if re.match(r"(renameat2?|rename|linkat?)\(", c) and '"SUB/s.arc"' in c)
        folder = next(i for i, c in enumerate(calls)
                      if i > moved and '"SUB"' in c and "O_DIRECTORY" in c)
        folder_fd = calls[folder].rsplit("= ", 1)[1]
        self.assertLess(calls.index(temp), synced)
        self.assertLess(synced, moved)
        self.assertTrue(any(c.startswith("fsync(%s)" % folder_fd) and c.endswith("= 0")
                            for c in calls[folder + 1:]), calls[folder:])
        with open(os.path.join(self.work, "SUB", "s.arc"), "rb") as f:
            self.assertEqual(f.read(), packed([(b"A.DAT", pattern(3000))])[0])

    def test_a_failed_sync_leaves_nothing(self):
        # The file's sync and the folder's: a failure of either is a failed
        # write; EINVAL, a file system that cannot sync, is none.
        cases = [("fsync:error=EIO:when=1", 1), ("fsync:error=EIO:when=2", 1),
                 ("fsync:error=EINVAL", 0)]
        before = self.tree()
        for inject, status in cases:
            with self.subTest(inject=inject):
                result, _ = self.traced(inject)
                self.assertEqual(result.returncode, status, result.stderr)
                if status:
                    self.assertEqual(result.stderr, b"arcpack: SUB/s.arc: Input/output error\n")
                    self.assertEqual(self.tree(), before)
                else:
                    self.assertEqual(result.stderr, b"")
                    self.assertEqual(sorted(self.tree()), ["A.DAT", "SUB", "SUB/s.arc"])
                    os.remove(os.path.join(self.work, "SUB", "s.arc"))


class ErrorText(Case):
    """Standard error's lines on Windows: on a console in their characters,
    redirected in the ANSI code page, its default character for what it
    lacks, as standard output has it; on POSIX the bytes as they are."""

    def both_ways(self, args, stdin, env=None):
        """Standard error redirected, and what a console showed of it; the
        exit status is the same both ways."""
        listing = os.path.join(self.root, "list")
        with open(listing, "wb") as f:
            f.write(stdin)
        with open(listing, "rb") as f:
            result = subprocess.run(LAUNCHER + [PROGRAM] + args, cwd=self.work, stdin=f,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                                    timeout=120)
        with open(listing, "rb") as f:
            code, shown, _ = run_on_console(LAUNCHER + [PROGRAM] + args, self.work,
                                            subprocess.DEVNULL, 120, stdin=f, env=env)
        self.assertEqual(code, result.returncode)
        return result.stderr, shown.replace(b"\r\n", b"\n")

    def check_lines(self, cases, page, env=None):
        """cases: (arguments, list, the line as text); a line that ends in
        ": " ends in the system's words, whatever they are."""
        for args, stdin, text in cases:
            with self.subTest(args=args, list=stdin):
                redirected, shown = self.both_ways(args, stdin, env)
                expected = text.encode(page, "replace")
                if text.endswith(": "):
                    self.assertRegex(redirected, b"\\A" + re.escape(expected) + b"[^\n]+\n\\Z")
                    text = redirected.decode(page)
                else:
                    self.assertEqual(redirected, expected + b"\n")
                    text += "\n"
                self.assertEqual(shown, text.encode())

    def test_names_in_other_scripts(self):
        # Cyrillic and Greek, which code page 1252 lacks: the list's UTF-8
        # names before they are converted, the archive's path from the
        # command line; on POSIX the same bytes on both.
        self.put("Архив.arc", b"")
        self.put("A", b"a")
        mark = "\ufeff".encode()
        cases = [
            (["c.arc"], mark + "звук.qvs\n".encode(),
             "arcpack: звук.qvs: a character the ANSI code page cannot hold"),
            (["c.arc"], mark + "Ήχος.qvs\n".encode(),
             "arcpack: Ήχος.qvs: a character the ANSI code page cannot hold"),
            (["Архив.arc"], b"A\n",
             "arcpack: Архив.arc: exists already; an archive is never replaced"),
            ([], b"", "usage: arcpack ARCHIVE < LIST   (one member's name a line)\n"
                      "       arcpack --list ARCHIVE   (its members, as such a list)\n"
                      "       arcpack --help | --version"),
        ]
        if not WINDOWS:
            cases[:2] = [(["c.arc"], mark + "звук.qvs\n".encode(),
                          "arcpack: звук.qvs: No such file or directory")]
        self.check_lines(cases, ANSI if WINDOWS else "utf-8")

    @windows_only
    def test_names_in_the_code_page_of_their_script(self):
        # Under a Russian locale the ANSI code page is 1251: Cyrillic names
        # redirected in its bytes, the system's words in its language and
        # code page, Greek as its default character.
        env = locale_environment("ru_RU")
        if env is None:
            self.skipTest("no ru_RU locale can be compiled here (localedef, locales)")
        self.put("Архив.arc", b"")
        self.put("A", b"a")
        mark = "\ufeff".encode()
        self.check_lines([
            (["c.arc"], mark + "звук.qvs\n".encode(), "arcpack: звук.qvs: "),
            (["c.arc"], "звук.qvs\n".encode("cp1251"), "arcpack: звук.qvs: "),
            (["c.arc"], mark + "Ήχος.qvs\n".encode(),
             "arcpack: Ήχος.qvs: a character the ANSI code page cannot hold"),
            (["Архив.arc"], b"A\n",
             "arcpack: Архив.arc: exists already; an archive is never replaced"),
        ], "cp1251", env)


def main():
    global PROGRAM, EXTRACTOR, LAUNCHER, COMMAND_LINE_RUNNER
    options, argv = e2e_base.parse("extractor")
    PROGRAM, EXTRACTOR = options.program, options.extractor
    LAUNCHER, COMMAND_LINE_RUNNER = options.launcher, options.command_line_runner
    unittest.main(argv=argv)


if __name__ == "__main__":
    main()
