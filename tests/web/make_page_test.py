#!/usr/bin/env python3
"""tools/make_page.py: the same page bytes under a locale that knows only
ASCII as under UTF-8, and each part inlined as it is, a placeholder's
letters inside one included.

    make_page_test.py --engine qvs_engine.js --folder web --page PAGE
"""
import argparse
import os
import pathlib
import subprocess
import sys
import tempfile

TOOL = pathlib.Path(__file__).resolve().parents[2] / 'tools' / 'make_page.py'
# Python's own UTF-8 choices off, so that the C locale means ASCII.
ASCII = {'LC_ALL': 'C', 'LANG': 'C', 'PYTHONUTF8': '0', 'PYTHONCOERCECLOCALE': '0'}
UTF8 = {'LC_ALL': 'C.UTF-8', 'LANG': 'C.UTF-8'}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print(f'FAIL {what}')


def make(engine, folder, out, env):
    done = subprocess.run([sys.executable, str(TOOL), '--engine', str(engine), '--folder', str(folder),
                           '--version', '1.0.0', '--out', str(out)],
                          env={**os.environ, **env}, capture_output=True, text=True)
    check(done.returncode == 0, f'make_page under {env["LC_ALL"]}: {done.stderr.strip()}')
    return out.read_bytes() if done.returncode == 0 else b''


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--engine', required=True)
    parser.add_argument('--folder', required=True)
    parser.add_argument('--page', required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        # The project's page, as the build made it.
        built = pathlib.Path(args.page).read_bytes()
        for env in (ASCII, UTF8):
            check(make(args.engine, args.folder, work / 'page.html', env) == built,
                  f'the page made under {env["LC_ALL"]} is the build\'s')

        # Parts of our own: a style that names a placeholder, a script
        # beyond ASCII.
        parts = work / 'parts'
        parts.mkdir()
        html = ('<meta content="@POLICY@"><title>@VERSION@</title><style>@STYLE@</style>'
                '<script id="engine">@ENGINE@</script><script type="text/plain">@WORKER@</script>'
                '<script>@SCRIPT@</script>\n')
        texts = {
            'page.html': html,
            'page.css': '/* not @SCRIPT@ nor @VERSION@ */ body { color: black; }\n',
            'page.js': "say('“unexpected end” — café');\n",
            'worker.js': 'postMessage(1); // @STYLE@\n',
        }
        for name, text in texts.items():
            (parts / name).write_bytes(text.encode('utf-8'))
        engine = work / 'engine.js'
        engine.write_bytes(b'var QvsEngine = () => 0;\n')
        pages = [make(engine, parts, work / f'own-{n}.html', env) for n, env in enumerate((ASCII, UTF8))]
        check(pages[0] == pages[1], 'our parts make the same page under both locales')
        page = pages[1].decode('utf-8')
        for name, opening, closing in (('page.css', '<style>', '</style>'),
                                       ('page.js', '<script>', '</script>'),
                                       ('worker.js', '<script type="text/plain">', '</script>')):
            start = page.find(opening) + len(opening)
            check(page[start:page.find(closing, start)] == texts[name], f'{name} is inlined as it is')
    if failures:
        sys.exit(f'{len(failures)} checks failed')
    print('make_page made the same page each time, each part as it is')


if __name__ == '__main__':
    main()
