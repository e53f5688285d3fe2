#!/usr/bin/python3
"""The outside reference for the font inspector: reads each font with fontTools
and prints, as one JSON object keyed by path, names 0 to 7 chosen by the
inspector's rule for the given Windows locale identifier, and the OS/2
fsSelection style bits.

    font_reference.py LOCALE_ID FILE...
"""
import json
import sys

from fontTools.ttLib import TTFont

# Windows maps the five bytes Windows-1252 leaves unassigned to the same code point.
UNASSIGNED = {0x81, 0x8D, 0x8F, 0x90, 0x9D}


def decode(platform, data):
    if platform in (0, 3) or data[:1] == b"\0":
        return data[: len(data) // 2 * 2].decode("utf-16-be", errors="surrogatepass")
    return "".join(chr(b) if b in UNASSIGNED else bytes([b]).decode("cp1252") for b in data)


def choose(records, name_id, locale):
    """The Windows string in the locale's language; else the last Windows string;
    else the first non-empty string of another platform."""
    result = ""
    for record in records:
        if record.nameID != name_id:
            continue
        text = decode(record.platformID, bytes(record.string))
        if record.platformID == 3:
            result = text
            if record.langID == locale:
                break
        elif result == "":
            result = text
    return result


def describe(path, locale):
    font = TTFont(path, lazy=True)
    records = font["name"].names if "name" in font else []
    selection = font["OS/2"].fsSelection if "OS/2" in font else 0
    return {
        "names": {str(i): choose(records, i, locale) for i in range(8)},
        "bold": bool(selection & 1 << 5),
        "italic": bool(selection & 1 << 0),
        "underlined": bool(selection & 1 << 1),
        "strikeOut": bool(selection & 1 << 4),
    }


def main():
    locale = int(sys.argv[1], 0)
    json.dump({path: describe(path, locale) for path in sys.argv[2:]}, sys.stdout)


if __name__ == "__main__":
    main()
