#!/usr/bin/env python3
"""Prints the test classes that an end-to-end script defines, one a line, so
that the build runs each as a group of its own and a new class is never left
out.

    e2e_groups.py SCRIPT
"""
import importlib
import os
import sys
import unittest


def main():
    script = os.path.abspath(sys.argv[1])
    # The script's own directory first, as when it runs, for what it imports.
    sys.path.insert(0, os.path.dirname(script))
    name = os.path.splitext(os.path.basename(script))[0]
    module = importlib.import_module(name)
    loader = unittest.TestLoader()
    for value in vars(module).values():
        if (isinstance(value, type) and issubclass(value, unittest.TestCase)
                and value.__module__ == name and loader.getTestCaseNames(value)):
            print(value.__name__)


if __name__ == "__main__":
    main()
