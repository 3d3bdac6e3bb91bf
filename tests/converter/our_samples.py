"""The samples that this build makes of QVS files, for the conformance tests:
tambrix's WAV output, and the raw output of each decoder path that this CPU
has, by way of the test tool decode_file. Every sample comes back as the
little-endian bytes of the WAV data.
"""
import os
import subprocess

from fixtures import WAV_HEADER_BYTES


def decoder_paths(launcher, decoder):
    """The names of the decoder paths this CPU has."""
    return subprocess.run(launcher + [decoder, "--paths"], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, check=True, timeout=120).stdout.split()


def our_samples(launcher, program, decoder, paths, work, files, timeout):
    """Writes each (name, QVS bytes) of files into work as NAME.qvs, converts
    them all in one run of tambrix and decodes each with every path. Returns
    the program's exit status and, when it is 0, a dict from each name to a
    list of (who, samples) pairs."""
    for name, data in files:
        with open(os.path.join(work, name + ".qvs"), "wb") as f:
            f.write(data)
    result = subprocess.run(launcher + [program, "*.qvs"], cwd=work, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, timeout=timeout)
    if result.returncode != 0:
        return result.returncode, None
    outputs = {}
    for name, _ in files:
        with open(os.path.join(work, name + ".qvs.wav"), "rb") as f:
            outputs[name] = [("tambrix", f.read()[WAV_HEADER_BYTES:])]
        for path in paths:
            raw = os.path.join(work, "%s.%s.raw" % (name, path))
            subprocess.run(launcher + [decoder, path, name + ".qvs", os.path.basename(raw)],
                           cwd=work, stdin=subprocess.DEVNULL, check=True, timeout=timeout)
            with open(raw, "rb") as f:
                outputs[name].append((path + " path", f.read()))
            os.remove(raw)
    return 0, outputs
