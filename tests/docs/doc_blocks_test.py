#!/usr/bin/env python3
"""The block runner itself: a block that prints other lines than it shows
fails, and one that matches passes; how blocks are marked and skipped."""
import contextlib
import io
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import doc_blocks  # noqa: E402

FENCE = "```"


def run(text, name="doc.md", stage="test"):
    """Runs the blocks of a document; returns the status and all it printed."""
    with tempfile.TemporaryDirectory() as tmp:
        path = Path(tmp, name)
        path.write_text(text)
        out = io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(out):
            status = doc_blocks.main([f"--stage={stage}", str(path)])
        return status, out.getvalue()


def block(info, *lines):
    return "\n".join([f"{FENCE}{info}", *lines, FENCE, ""])


class BlockTest(unittest.TestCase):
    def test_output_compared(self):
        cases = [
            # (document, status, a line of what the runner prints)
            (block("console", "$ echo one", "one"), 0, "ran, as shown"),
            (block("console", "$ echo one", "two"), 1, "$ echo one"),
            (block("console", "$ echo one"), 1, "printed:"),
            # CR LF, as the programs end lines, against the lines shown.
            (block("console", "$ printf 'a\\r\\nb\\r\\n'", "a", "b"), 0, "ran, as shown"),
            # Standard error shows where a terminal shows it.
            (block("console", "$ echo err >&2; echo out", "err", "out"), 0, "ran, as shown"),
            (block("console", "$ seq 5", "1", "...", "5"), 0, "ran, as shown"),
            (block("console", "$ seq 5", "1", "...", "4"), 1, "$ seq 5"),
            (block("console", "$ for i in 1 2; do", ">   echo $i", "> done", "1", "2"), 0,
             "ran, as shown"),
            (block("sh", "true", "false"), 1, "'false' ended with status 1"),
            # Output not compared still has to come from a command that worked.
            (block("console", "$ seq 3; false", "..."), 1, "ended with status 1"),
            (block("console", "$ false", "$ echo $?", "1"), 0, "ran, as shown"),
            (block("console", "$ cd /", "$ pwd", "/"), 0, "ran, as shown"),
        ]
        for text, status, said in cases:
            with self.subTest(text=text):
                got, printed = run(text)
                self.assertEqual(got, status, printed)
                self.assertIn(said, printed)

    def test_cont_goes_on_where_the_block_before_ended(self):
        text = (block("console", "$ mkdir a && cd a && echo x > f") +
                block("console cont", "$ cat f", "x") +
                block("console", "$ ls", "home"))
        status, printed = run(text)
        self.assertEqual(status, 0, printed)

    def test_marking(self):
        cases = [
            ("text\n\n    indented\n", 1, "an indented code block"),
            (block("bash", "$ true"), 1, "needs an info string"),
            (block("console sudo", "$ true"), 1, "unknown tags"),
            (block("console", "stray"), 1, "output before the first command"),
            (block("console needs=no-such-program-here", "$ no-such-program-here"), 1,
             "needs no-such-program-here, which is not installed"),
            (block("powershell", "PS C:\\> dir"), 0, "PowerShell: there is none here"),
            (block("cmd by-hand", "C:\\>rem edit"), 0, "done by hand"),
            (block("console release", "$ false", "x"), 0, "run by the release stage"),
            (block("text", "not a command"), 0, ""),
        ]
        for text, status, said in cases:
            with self.subTest(text=text):
                got, printed = run(text)
                self.assertEqual(got, status, printed)
                self.assertIn(said, printed)

    def test_plain_text(self):
        text = ("Intro\r\n\r\n    C:\\top>tambrix x\r\n    x\r\n\r\n"
                "    tambrix \"C:\\My Sounds\\*.qvs\"\r\n\r\n"
                "    PS C:\\top> .\\tambrix x\r\n")
        blocks = doc_blocks.parse_text("README.txt", text)
        self.assertEqual([(b.kind, b.form) for b in blocks],
                         [("cmd", False), ("cmd", True), ("powershell", False)])
        self.assertEqual((blocks[0].steps[0].where, blocks[0].steps[0].command,
                          blocks[0].steps[0].shown), ("C:\\top", "tambrix x", ["x"]))
        self.assertIn("a form to adapt", doc_blocks.stage_of(blocks[1])[1])


if __name__ == "__main__":
    unittest.main()
