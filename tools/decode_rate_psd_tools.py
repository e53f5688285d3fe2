#!/usr/bin/python3
"""Decode rate of psd-tools on the same documents: decode_rate_psd_tools.py FILE...

Times layer.numpy() for every pixel layer (psd-tools' decode of channel data to
an array), and prints MB/s of the RGBA it stands for (width * height * 4 bytes)
per CPU second, so the figure compares with psd-probe's. Run with Debian's
/usr/bin/python3.
"""
import sys
import time

from psd_tools import PSDImage


def main(paths):
    for path in paths:
        psd = PSDImage.open(path)
        start = time.process_time()
        rgba_bytes = 0
        for layer in psd.descendants():
            if layer.is_group() or layer.width == 0 or layer.height == 0:
                continue
            array = layer.numpy()
            if array is not None:
                rgba_bytes += layer.width * layer.height * 4
        seconds = time.process_time() - start
        print(f'{path}: {rgba_bytes / 1e6:.1f} MB RGBA in {seconds * 1000:.0f} ms cpu, '
              f'{rgba_bytes / 1e6 / seconds:.0f} MB/s cpu')


if __name__ == '__main__':
    main(sys.argv[1:])
