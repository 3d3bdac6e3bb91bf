#!/usr/bin/env python3
"""Runs the command blocks of the documents people type from, and compares
what each command prints with what the document shows under it.

    doc_blocks.py --stage=STAGE [--examples=DIR] [--copy=PATH]... [--cd=DIR]
                  [--path=DIR]... [--scratch-path=DIR]... [--drive-c=DIR] FILE...

The blocks of a Markdown file are fenced, with an info string:

    ```console [TAG...]     a POSIX shell session: a line "$ COMMAND" (or
                            "# COMMAND", as root) is typed, the lines under it
                            are what it prints, on a terminal, up to the next
                            command; a command goes on over lines that end in
                            "\\" and over lines that begin with "> "
    ```sh [TAG...]          commands without their output
    ```cmd [TAG...]         a cmd session: "C:\\FOLDER>COMMAND", the output
                            under it; run under wine in the folder shown
    ```powershell [TAG...]  a PowerShell session: "PS C:\\FOLDER> COMMAND";
                            never run (there is no PowerShell here)
    ```text                 not commands (a file's content, a table)

In a plain-text file (the zip's README.txt) every block indented by four
blanks whose first line begins with a cmd or PowerShell prompt is a
session, as above; one that begins with a program's name and no prompt is
a form to adapt, listed as not run; other indented blocks are tables.

A line "..." alone among the shown output stands for any lines (apt-get's
and the like), which are not compared. Every command of a console or sh
block must end with status 0, unless the command after it is "echo $?",
which shows its status. Output is compared with the CR of
each CR LF dropped, as the programs end their lines with CR LF.

Tags say where a block runs:

    release        the release stage (tools/check-dist.sh), in a folder
                   holding the release files
    root           tools/check-package.sh, as root: installs a package
    ci             commands that .ci/run runs itself, each found there
                   as written; not run by this script
    cont           goes on in the folder where the file's block before it
                   ended, with its files
    by-hand        a step is done by hand (an editor): not run, said so
    needs=PROGRAM  not run where PROGRAM is not installed, said so

STAGE is test (the CTest suite: the untagged console and sh blocks),
release, root or wine (cmd blocks, tools/check-windows-package.sh). A
block of another stage is listed with the stage that runs it. Every block
starts in a fresh scratch folder that holds examples/ with the files of
--examples DIR that ship (the QVS files and the archive) and a copy of
each --copy PATH under its own name, in DIR of it (--cd), with HOME a
folder of its own there, and each --scratch-path DIR (of the scratch
folder) and --path DIR first on PATH. The status is 1 when a block's
output differs, a command block carries no known kind, or a file that
shows blocks for STAGE runs none of them.
"""
import argparse
import dataclasses
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import termios
from pathlib import Path

KINDS = {"console", "sh", "cmd", "powershell"}
TAGS = {"release", "root", "ci", "cont", "by-hand"}
CMD_PROMPT = re.compile(r"([A-Z]:\\[^>\n]*)>(.*)")
PS_PROMPT = re.compile(r"PS ([A-Z]:\\[^>\n]*)> (.*)")
MARK = "\x1e"
# A plain-text block that starts with one of the programs is a command.
PROGRAMS = r"(?:\.\\|\.\.\\)?(?:tambrix|wav2qvs|extractor|arcpack)\b"


@dataclasses.dataclass
class Step:
    command: str
    shown: list
    where: str = ""  # the folder a cmd prompt shows


@dataclasses.dataclass
class Block:
    file: str
    line: int
    kind: str
    tags: set
    needs: list
    steps: list
    form: bool = False  # a plain-text block without a prompt

    def name(self):
        return f"{self.file}:{self.line} ({self.kind})"


class DocError(Exception):
    pass


def sessions(kind, lines):
    """The steps of a session block: each command with the lines shown
    under it."""
    steps = []
    continuing = False
    for text in lines:
        if kind == "sh":
            if continuing:
                steps[-1].command += "\n" + text
            elif text.strip() and not text.lstrip().startswith("#"):
                steps.append(Step(text, None))
            continuing = text.endswith("\\")
            continue
        if kind == "console":
            if continuing or (steps and text.startswith("> ")):
                steps[-1].command += "\n" + (text if continuing else text[2:])
                continuing = text.endswith("\\")
                continue
            if text.startswith(("$ ", "# ")):
                steps.append(Step(text[2:], []))
                continuing = text.endswith("\\")
                continue
        prompt = (CMD_PROMPT if kind == "cmd" else PS_PROMPT).fullmatch(text) if kind in (
            "cmd", "powershell") else None
        if prompt:
            steps.append(Step(prompt.group(2), [], prompt.group(1)))
            continue
        if not steps:
            raise DocError(f"output before the first command: {text!r}")
        steps[-1].shown.append(text)
    return steps


def parse_markdown(path, text):
    blocks = []
    lines = text.split("\n")
    i = 0
    previous_blank = True
    while i < len(lines):
        line = lines[i]
        fence = re.match(r"```(.*)$", line)
        if fence:
            start = i + 1
            words = fence.group(1).split()
            i += 1
            body = []
            while i < len(lines) and not lines[i].startswith("```"):
                body.append(lines[i])
                i += 1
            if i == len(lines):
                raise DocError(f"{path}:{start}: a fence that is never closed")
            i += 1
            previous_blank = False
            if words[:1] == ["text"]:
                continue
            if not words or words[0] not in KINDS:
                raise DocError(f"{path}:{start}: a fenced block needs an info string "
                               f"{sorted(KINDS | {'text'})}, not {fence.group(1)!r}")
            tags = set(words[1:])
            needs = [t.partition("=")[2] for t in tags if t.startswith("needs=")]
            tags -= {f"needs={n}" for n in needs}
            if tags - TAGS:
                raise DocError(f"{path}:{start}: unknown tags {sorted(tags - TAGS)}")
            try:
                steps = sessions(words[0], body)
            except DocError as error:
                raise DocError(f"{path}:{start}: {error}") from None
            if not steps:
                raise DocError(f"{path}:{start}: a {words[0]} block without a command")
            blocks.append(Block(path, start, words[0], tags, needs, steps))
            continue
        if previous_blank and line.startswith("    ") and line.strip():
            raise DocError(f"{path}:{i + 1}: an indented code block; fence it with an info "
                           f"string (see tests/docs/doc_blocks.py)")
        previous_blank = not line.strip()
        i += 1
    return blocks


def parse_text(path, text):
    """The indented blocks of a plain-text file."""
    blocks = []
    lines = text.replace("\r\n", "\n").split("\n")
    i = 0
    while i < len(lines):
        if not lines[i].startswith("    ") or (i and lines[i - 1].strip()):
            i += 1
            continue
        start = i
        body = []
        while i < len(lines) and lines[i].startswith("    "):
            body.append(lines[i][4:])
            i += 1
        first = body[0]
        if CMD_PROMPT.fullmatch(first) and not first.startswith("PS "):
            kind = "cmd"
        elif PS_PROMPT.fullmatch(first):
            kind = "powershell"
        elif re.match(PROGRAMS, first):
            blocks.append(Block(path, start + 1, "cmd", set(), [], [], form=True))
            continue
        else:
            continue  # a table or a list, not commands
        try:
            steps = sessions(kind, body)
        except DocError as error:
            raise DocError(f"{path}:{start + 1}: {error}") from None
        blocks.append(Block(path, start + 1, kind, set(), [], steps))
    return blocks


def parse(path):
    text = Path(path).read_text(encoding="utf-8")
    return parse_markdown(path, text) if path.endswith(".md") else parse_text(path, text)


def stage_of(block):
    """The stage that runs a block, or why none does."""
    if block.form:
        return None, "a form to adapt (no prompt), not a command on the examples"
    if block.kind == "powershell":
        return None, "PowerShell: there is none here, and wine has none"
    if "by-hand" in block.tags:
        return None, "a step of it is done by hand (a sound editor)"
    if "ci" in block.tags:
        return "ci", ".ci/run runs these commands itself"
    if block.kind == "cmd":
        return "wine", "cmd under wine, from the Windows zip"
    for tag in ("release", "root"):
        if tag in block.tags:
            return tag, None
    return "test", None


def expected_pattern(shown):
    parts = []
    for line in shown:
        parts.append(r"(?:[^\n]*\n)*?" if line == "..." else re.escape(line + "\n"))
    return re.compile("".join(parts))


def normalise(data):
    """What a terminal shows of data: CR LF as one line end, tabs as blanks
    to the next stop of 8 (as ls lays out its columns)."""
    text = data.decode("utf-8", "replace").replace("\r\n", "\n")
    return "\n".join(line.expandtabs(8) for line in text.split("\n"))


def run_on_terminal(argv, cwd, env, timeout=600):
    """Runs argv with standard output and error on one pseudo-terminal, as
    a person sees them, standard input empty; returns all it printed."""
    master, slave = os.openpty()
    attributes = termios.tcgetattr(slave)
    attributes[1] &= ~termios.OPOST  # line ends as the programs write them
    termios.tcsetattr(slave, termios.TCSANOW, attributes)
    process = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                               stdout=slave, stderr=slave, start_new_session=True)
    os.close(slave)
    output = bytearray()
    while True:
        ready, _, _ = select.select([master], [], [], timeout)
        if not ready:
            process.kill()
            raise DocError(f"no output for {timeout} s: {argv}")
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        output += chunk
    os.close(master)
    process.wait()
    return bytes(output)


def run_shell(block, cwd, env):
    """Runs a console or sh block in bash; returns each step's output, the
    status of each sh step, and the folder the block ended in."""
    script = ["cd " + shlex_quote(str(cwd)), "doc_status=0"]
    for n, step in enumerate(block.steps):
        script.append(f"printf '{MARK}%s\\n' {n}")
        # $? as the command before left it, for an "echo $?".
        script.append("(exit $doc_status)")
        script.append(step.command)
        script.append("doc_status=$?")
        script.append(f"printf '{MARK}status %s\\n' \"$doc_status\"")
    script.append(f"printf '{MARK}end %s\\n' \"$PWD\"")
    argv = ["bash", "--noprofile", "--norc", "-c", "\n".join(script) + "\n"]
    printed = normalise(run_on_terminal(argv, cwd, env))
    pieces = printed.split(MARK)
    outputs, statuses, end = {}, {}, None
    for piece in pieces[1:]:
        head, _, rest = piece.partition("\n")
        if head.startswith("end "):
            end = head[4:]
        elif head.startswith("status "):
            statuses[len(outputs) - 1] = int(head[7:])
        else:
            outputs[int(head)] = rest
    return outputs, statuses, end


def shlex_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def run_cmd(block, drive_c, env):
    """Runs a cmd block under wine: each command in the folder its prompt
    shows, below drive_c. Returns the output of each step and the folder
    cmd was in before it."""
    script = "@echo off\r\n"
    first = block.steps[0].where
    script += f"cd /d \"{first}\"\r\n"
    for step in block.steps:
        script += f"echo {MARK}%cd%\r\n{step.command}\r\n"
    name = f"doc-block-{os.getpid()}.cmd"
    Path(drive_c, name).write_bytes(script.encode("ascii"))
    result = subprocess.run(["wine", "cmd", "/c", "C:\\" + name], cwd=drive_c, env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=600)
    Path(drive_c, name).unlink()
    pieces = normalise(result.stdout).split(MARK)[1:]
    return [piece.partition("\n") for piece in pieces]


def windows_path(drive_c, where):
    return Path(drive_c, where[3:].replace("\\", "/"))


def check_cmd(block, drive_c, env):
    failures = []
    results = run_cmd(block, drive_c, env)
    if len(results) != len(block.steps):
        return [f"{block.name()}: {len(results)} of {len(block.steps)} commands ran"]
    for step, (cwd, _, printed) in zip(block.steps, results):
        compared = re.fullmatch(r"fc /b (\S+) (\S+)", step.command)
        if compared:
            # wine's fc is a stub that prints nothing: the files are
            # compared here, and the lines shown are fc's for equal files.
            first, second = (windows_path(drive_c, step.where) / name.replace("\\", "/")
                             for name in compared.groups())
            same = first.is_file() and second.is_file() and first.read_bytes() == second.read_bytes()
            if not same or cwd != step.where:
                failures.append(f"{block.name()}: {step.where}>{step.command}: the files differ, "
                                f"or it ran in {cwd}")
            continue
        if cwd != step.where or not expected_pattern(step.shown).fullmatch(printed):
            failures.append(f"{block.name()}: {step.where}>{step.command}\n  printed in {cwd}:\n"
                            f"{indent(printed)}\n  shown in {step.where}:\n"
                            f"{indent(chr(10).join(step.shown))}")
    return failures


def indent(text):
    return "\n".join("    | " + line for line in text.rstrip("\n").split("\n"))


def check_shell(block, cwd, env):
    failures = []
    outputs, statuses, end = run_shell(block, cwd, env)
    for n, step in enumerate(block.steps):
        if n not in outputs:
            failures.append(f"{block.name()}: the block stopped before {step.command!r}")
            break
        # A command ends with status 0, unless the next one shows its status.
        shown_next = n + 1 < len(block.steps) and block.steps[n + 1].command == "echo $?"
        if statuses.get(n) != 0 and not shown_next:
            failures.append(f"{block.name()}: {step.command!r} ended with status "
                            f"{statuses.get(n)}:\n{indent(outputs[n])}")
            continue
        if block.kind == "sh":
            continue
        if not expected_pattern(step.shown).fullmatch(outputs[n]):
            failures.append(f"{block.name()}: $ {step.command}\n  printed:\n{indent(outputs[n])}\n"
                            f"  shown:\n{indent(chr(10).join(step.shown))}")
    return failures, end


def ci_commands(block, ci_script):
    text = Path(ci_script).read_text() if Path(ci_script).is_file() else ""
    return [f"{block.name()}: {step.command!r} is not in {ci_script}"
            for step in block.steps if step.command not in text]


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--stage", required=True, choices=["test", "release", "root", "wine"])
    parser.add_argument("--examples")
    parser.add_argument("--copy", action="append", default=[])
    parser.add_argument("--cd", default=".")
    parser.add_argument("--path", action="append", default=[])
    parser.add_argument("--scratch-path", action="append", default=[])
    parser.add_argument("--drive-c", help="the wine prefix's C: (stage wine)")
    parser.add_argument("--ci", default=str(Path(__file__).resolve().parents[2] / ".ci/run"))
    parser.add_argument("files", nargs="+")
    args = parser.parse_args(argv)

    failures = []
    top = Path(tempfile.mkdtemp(prefix="doc-blocks-"))
    try:
        for path in args.files:
            failures += run_file(path, args, top)
    finally:
        shutil.rmtree(top, ignore_errors=True)
    for failure in failures:
        print("doc-blocks:", failure, file=sys.stderr)
    return 1 if failures else 0


def run_file(path, args, top):
    """Runs the blocks of one file that belong to args.stage; returns the
    failures."""
    failures = []
    try:
        blocks = parse(path)
    except DocError as error:
        return [str(error)]
    ran = 0
    mine = 0
    scratch, cwd = None, None
    for block in blocks:
        stage, why = stage_of(block)
        missing = [n for n in block.needs if not shutil.which(n)]
        if stage == "ci":
            found = ci_commands(block, args.ci)
            failures += found
            print(f"doc-blocks: {block.name()}: not run here: {why}"
                  + ("" if found else " (each one found there)"))
            continue
        if stage != args.stage:
            print(f"doc-blocks: {block.name()}: not run here: "
                  + (why if stage is None else f"run by the {stage} stage"))
            continue
        mine += 1
        if missing:
            print(f"doc-blocks: {block.name()}: not run: needs {', '.join(missing)}, "
                  f"which is not installed")
            continue
        env = dict(os.environ)
        if stage == "wine":
            found = check_cmd(block, args.drive_c, env)
        else:
            if "cont" not in block.tags or scratch is None:
                scratch = Path(tempfile.mkdtemp(dir=top))
                for source in args.copy:
                    target = scratch / Path(source).name
                    if Path(source).is_dir():
                        shutil.copytree(source, target, symlinks=True)
                    else:
                        shutil.copy2(source, target)
                if args.examples:
                    (scratch / "examples").mkdir()
                    for source in sorted(Path(args.examples).iterdir()):
                        if source.suffix.lower() in (".qvs", ".arc") and source.is_file():
                            shutil.copy2(source, scratch / "examples" / source.name)
                (scratch / "home").mkdir()
                cwd = scratch / args.cd
            env["HOME"] = str(scratch / "home")
            env["PATH"] = os.pathsep.join(
                [str(scratch / p) for p in args.scratch_path] +
                [str(Path(p).resolve()) for p in args.path] + [env.get("PATH", "")])
            env["COLUMNS"] = "80"
            env.pop("MANPATH", None)
            found, end = check_shell(block, cwd, env)
            cwd = Path(end) if end else cwd
        ran += 1
        failures += found
        print(f"doc-blocks: {block.name()}: {'FAILED' if found else 'ran, as shown'}"
              f" ({len(block.steps)} commands)")
    if mine and not ran:
        failures.append(f"{path}: none of its {args.stage} blocks ran")
    return failures


if __name__ == "__main__":
    sys.exit(main())
