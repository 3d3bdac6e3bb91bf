#!/usr/bin/env python3
"""Puts the web page together as one file: the HTML with its style, its
script and the engine (the WebAssembly inside it) inlined, and a Content
Security Policy that lets exactly those run and forbids every request.

    tools/make_page.py --engine qvs_engine.js --folder web --version 1.0.0 --out PAGE
"""
import argparse
import base64
import hashlib
import pathlib
import re
import sys


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


# The parts hold text beyond ASCII: read and written as UTF-8 whatever the
# locale, so that the page is the same bytes wherever it is made.
def read(path):
    return pathlib.Path(path).read_text(encoding='utf-8')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--engine', required=True)
    parser.add_argument('--folder', required=True)
    parser.add_argument('--version', required=True)
    parser.add_argument('--out', required=True)
    args = parser.parse_args()
    folder = pathlib.Path(args.folder)
    # The engine holds its WebAssembly as a data: URL, which it would fetch
    # first where fetch exists: with none in its scope it decodes it in
    # place, and asks for nothing.
    engine = ('var QvsEngine = ((fetch) => {\n' + read(args.engine) +
              '\nreturn QvsEngine;\n})(undefined);\n')
    style = read(folder / 'page.css')
    # The workers run the engine from its script element's text, and then
    # their own part, which travels the same way.
    worker = read(folder / 'worker.js')
    script = read(folder / 'page.js')
    for name, text in (('engine', engine), ('worker', worker), ('script', script)):
        if '</script' in text.lower():
            sys.exit(f'make_page: the {name} holds </script, which would end its element')
    # A script element of an unknown type is data: it neither runs nor needs
    # a hash.
    page = read(folder / 'page.html')
    policy = ("default-src 'none'; "
              f"script-src {digest(engine)} {digest(script)} 'wasm-unsafe-eval' blob:; "
              "worker-src blob:; "
              f"style-src {digest(style)}; "
              "img-src data: blob:; media-src blob:; "
              "connect-src 'none'; form-action 'none'; base-uri 'none'")
    parts = {
        '@VERSION@': args.version,
        '@POLICY@': policy,
        '@STYLE@': style,
        '@ENGINE@': engine,
        '@WORKER@': worker,
        '@SCRIPT@': script,
    }
    for key in parts:
        if key not in page:
            sys.exit(f'make_page: page.html has no {key}')
    # In one pass: a part that holds a placeholder's letters keeps them.
    page = re.sub('|'.join(map(re.escape, parts)), lambda found: parts[found.group()], page)
    # One download that any mail or chat takes along.
    if len(page.encode()) > 1 << 20:
        sys.exit(f'make_page: the page is {len(page.encode())} bytes, more than 1 MiB')
    pathlib.Path(args.out).write_text(page, encoding='utf-8', newline='\n')


if __name__ == '__main__':
    main()
