#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target, built from the formats' own
fields, into OUT/<target>/.

    make_seeds.py --out DIR
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
import struct

from fixtures import archive, chunk, entry, pattern, qvs, riff, wav, wave_format

BLOCK = 10240


def sound_files():
    example = bytes([0x11] * 4 + [0x99] * 4)
    return {
        'empty_data': qvs(b''),
        'worked_example': qvs(example, left=100, right=-100),
        'incomplete_group': qvs(bytes(range(13))),
        'trailing_bytes': qvs(example) + b'trailing',
        'index_above_table': qvs(bytes(range(0, 256, 7)), left_index=200, right_index=89),
        'clamp_high': qvs(b'\x77' * 16, left=32767, left_index=88, right=32767, right_index=88),
        'clamp_low': qvs(b'\xff' * 16, left=-32768, left_index=88, right=-32768, right_index=88),
        'short_file': qvs(b'')[:23],
        'data_past_end': qvs(b'\0' * 7, data_bytes=8),
        'negative_sizes': qvs(example, data_bytes=-8),
        'pcm_mismatch': qvs(example, pcm_bytes=31),
        'pcm_equal_modulo': qvs(example, data_bytes=0x40000002, pcm_bytes=8),
        'near_limit': qvs(example, data_bytes=0x7fffffff),
        'wave_file': wav([0] * 32),
    }


def masks():
    pairs = [(b'*.qvs', b'SOUND.QVS'), (b'a?c', b'abc'), (b'a?c', b'ac'), (b'*a*b*c', b'xaybzc'),
             (b'*a*b*c', b'aaaaaaaaaaaaaaaab'), (b'sub/*.QVS', b'x.qvs'), (b'**', b''),
             (b'', b''), (b'?', b''), (b'\xc4*', b'\xe4x'), (b'.*', b'.hidden'),
             (b'a/b/*?', b'zz'), (b'*x', b'yyyyyyyyyyyyyyyyyyyyx'),
             # Characters of two to four bytes, and bytes that form none.
             ('?clair.qvs'.encode(), 'éclair.qvs'.encode()),
             (b'*??', '€'.encode()), ('*é?'.encode(), 'xé𝄞'.encode()),
             (b'?\xa9*', b'\xc3\xa9\xf9\x95\xed\xa0\x80')]
    return {'pair%02d' % i: m + b'\0' + n for i, (m, n) in enumerate(pairs)}


def archives():
    data = pattern(BLOCK + 2)
    return {
        'example': archive([entry(25, 300, b'TITLE.DAT')], data[:300]),
        'empty': b'',
        'too_short': b'\x04\0\0',
        'no_entries': archive([]),
        'negative_end': archive([entry(25, 1, b'X')], b'x', directory_end=-1),
        'largest_end': archive([entry(25, 1, b'X')], b'x', directory_end=2**31 - 1),
        'partial_entry': archive([entry(46, 1, b'A'), entry(0, 0, b'B')], b'a',
                                 directory_end=4 + 21 + 5),
        'subdirectory': archive([entry(46, 1, b'SUB\\A.DAT'), entry(47, 1, b'SUB/B.DAT')], b'ab'),
        'missing_directory': archive([entry(25, 1, b'NODIR/A')], b'a'),
        'traversal': archive([entry(109, 1, b'../OUT'), entry(109, 1, b'/OUT'),
                              entry(109, 1, b'C:OUT'), entry(109, 1, b'SUB/../../X'),
                              entry(109, 1, b'..')], b'o'),
        'full_names': archive([entry(46, 1, b'ABCDEFGH.DAT\0'), entry(46, 1, b'ABCDEFGHI.DAT')],
                              b'z'),
        'negative_size': archive([entry(25, -1, b'NEG')], data[:100]),
        'offset_at_top': archive([entry(-1, 5, b'TOP'), entry(-1, 0, b'ZERO')]),
        'empty_name': archive([entry(25, 10, b'')], data[:10]),
        'same_name': archive([entry(46, 4, b'A'), entry(50, 2, b'A')], b'firstsecond'),
        'hard_link_to_archive': archive([entry(46, 1, b'A'), entry(46, 1, b'HARD')], b'a'),
        'symbolic_link_to_archive': archive([entry(46, 1, b'A'), entry(46, 1, b'SELF')], b'a'),
        'one_block_and_one': archive([entry(25, BLOCK + 1, b'M')], data[:BLOCK + 1]),
        'cut_short': archive([entry(25, BLOCK + 2, b'M')], data[:BLOCK + 1]),
        'shared_bytes': archive([entry(88, 3, b'S%d' % i) for i in range(4)], b'abc'),
    }


def wide(tag, data_size, chunks):
    """RF64 or BW64 around the chunks: the RIFF size 0xFFFFFFFF and a ds64
    chunk that gives the data's size."""
    body = b''.join(chunks)
    ds64 = struct.pack('<QQQI', 4 + 36 + len(body), data_size, 0, 0)
    return struct.pack('<4sI4s', tag, 0xffffffff, b'WAVE') + chunk(b'ds64', ds64) + body


def wave_files():
    samples = struct.pack('<26h', *range(-1300, 1300, 100))
    data = chunk(b'data', samples)
    fmt = chunk(b'fmt ', wave_format())
    to_end = chunk(b'data', samples, size=0xffffffff)
    return {
        'stereo': riff([fmt, data]),
        'mono': riff([chunk(b'fmt ', wave_format(channels=1)), data]),
        'extensible': riff([chunk(b'fmt ', wave_format(sub_format=1)), data]),
        'format_last': riff([chunk(b'LIST', b'abc'), data, fmt]),
        'stopped': riff([fmt, to_end]) + b'x',
        'stopped_at_zero': riff([fmt, chunk(b'data', samples, size=0)]),
        'empty_then_chunk': riff([fmt, chunk(b'data', b''), chunk(b'LIST', b'abc')]),
        'cut_short': riff([fmt, chunk(b'data', samples, size=200)]),
        'rf64': wide(b'RF64', len(samples), [fmt, to_end, chunk(b'LIST', b'abcd')]),
        'bw64_stopped': wide(b'BW64', 0, [fmt, to_end]),
        'rf64_too_long': wide(b'RF64', 1 << 40, [fmt, to_end]),
        'unpadded': riff([chunk(b'LIST', b'abc')[:-1], fmt, data]),
        'float': riff([chunk(b'fmt ', wave_format(tag=3, bits=32)), data]),
        'rate': riff([chunk(b'fmt ', wave_format(rate=48000)), data]),
        # Every kind of sample, rates up and down, one between the exact
        # phases (47999 Hz), and conversions whose data comes first.
        'pcm8_8k_mono': riff([chunk(b'fmt ', wave_format(channels=1, rate=8000, bits=8)), data]),
        'pcm24_96k': riff([chunk(b'fmt ', wave_format(rate=96000, bits=24, sub_format=1)), data]),
        'pcm32_192k': riff([chunk(b'fmt ', wave_format(rate=192000, bits=32)), data]),
        'float_47999': riff([chunk(b'fmt ', wave_format(tag=3, rate=47999, bits=32)),
                             chunk(b'data', struct.pack('<12f', *[0.5, -1.5] * 6))]),
        'double_22050_extensible': riff([chunk(b'fmt ', wave_format(channels=1, rate=22050, bits=64,
                                                                    sub_format=3)),
                                         chunk(b'data', struct.pack('<3d', 0.25, 2.0, -0.5))]),
        'pcm8_11025_format_last': riff([data, chunk(b'fmt ', wave_format(rate=11025, bits=8))]),
        'rate_too_low': riff([chunk(b'fmt ', wave_format(rate=7999)), data]),
        'no_data': riff([fmt]),
        'tambrix_output': wav(list(range(40))),
    }


def lists():
    return {
        'plain': b'A.DAT\nSUB\\B.DAT\n',
        'crlf_blank_lines': b'\r\n  \nA\r\n\t\r\nB',
        'announcements': b'Extracting A.DAT @ 46, size 3...\r\nExtracting  @ 0, size 0...\r\n'
                         b'Extracting A @ B @ -1, size -2147483648...\r\n',
        'not_quite_announcements': b'Extracting A @ 1, size x...\nExtracting A @ , size 1...\n'
                                   b'Extracting A@1, size 1...\nExtracting ...\n',
        'utf8_mark': '\ufeffCAFÉ.DAT\r\nA\r\n'.encode('utf-8'),
        'utf16_le': '\ufeffCAFÉ.DAT\r\n\U0001d11e\r\n'.encode('utf-16-le'),
        'utf16_be': '\ufeffA\nB'.encode('utf-16-be'),
        'utf16_broken': b'\xff\xfe\x00\xd8A\x00',
        'control_bytes': b'A\x00B\n\x01\r\r\n\x7f',
        'listed_lines': b'A.DAT @ 46, size 3\r\n @ 0, size 0\r\nX @ 1, size 2 @ -1, size 0\r\n'
                        b'A @ 01, size 1\r\nA @ 1, size -0\r\n',
        'joined_lists': '\ufeffA\r\n\ufeffB\r\n'.encode('utf-8'),
        'joined_utf16': b'A\r\n' + '\ufeffB\r\n'.encode('utf-16-le'),
        'cr_only': b'A\rB\rC\r',
        'utf16_without_mark': 'A.DAT\r\nB\r\n'.encode('utf-16-le'),
        'utf16_be_without_mark': 'A.DAT\nB'.encode('utf-16-be'),
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--out', required=True)
    out = parser.parse_args().out
    for target, seeds in (('fuzz_sound_file', sound_files()), ('fuzz_mask', masks()),
                          ('fuzz_archive', archives()), ('fuzz_wave', wave_files()),
                          ('fuzz_list', dict(lists(), **{'archive_' + name: data for name, data
                                                         in archives().items()})),
                          # The page's calls take each input as all three.
                          ('fuzz_web', {**archives(), **sound_files(), **wave_files()})):
        directory = os.path.join(out, target)
        os.makedirs(directory, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(directory, name), 'wb') as f:
                f.write(data)


if __name__ == '__main__':
    main()
