#!/usr/bin/env python3
"""The files the package installs beside the program, against the built program.

dist_test.py --program BUILT_TESSAPLY [unittest arguments, e.g. a class name]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
DIST = os.path.join(HERE, "..", "..", "dist")
PROGRAM = None


def options_of(help_text):
    """Every option a QCommandLineParser help lists: "  -f, --format <format>  ..."."""
    options = set()
    for line in help_text.splitlines():
        match = re.match(r"^  (-[\w-]+(?:, --[\w-]+)?)\s", line)
        if match:
            options.update(match.group(1).split(", "))
    return options


def help_of(*arguments):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    done = subprocess.run([PROGRAM, *arguments, "--help"], capture_output=True, text=True,
                          env=env, timeout=60)
    assert done.returncode == 0, done.stderr
    return done.stdout


def named_in(text, option):
    return re.search(r"(?<![\w-])" + re.escape(option) + r"(?![\w-])", text) is not None


def manual_page_text():
    """The page as its reader sees the words: roff's escaped hyphens and font changes undone."""
    with open(os.path.join(DIST, "tessaply.1"), encoding="utf-8") as f:
        text = f.read()
    return re.sub(r"\\f[BIRP]|\\%|\\&", "", text).replace("\\-", "-")


class ManualPage(unittest.TestCase):
    def test_names_every_option_of_the_program(self):
        page = manual_page_text()
        options = options_of(help_of("export")) | options_of(help_of())
        self.assertIn("--format", options)
        for option in sorted(options):
            with self.subTest(option):
                self.assertTrue(named_in(page, option), f"{option} is not in tessaply.1")

    def test_names_no_option_the_program_lacks(self):
        options = options_of(help_of("export")) | options_of(help_of())
        named = set(re.findall(r"(?<![\w-])--?[a-z][\w-]*", manual_page_text()))
        # Options of other commands in the examples (find, xargs).
        named -= {"-name", "-print0", "-0", "-P", "-n"}
        self.assertEqual(sorted(named - options), [])

    def test_renders_without_warnings(self):
        page = os.path.join(DIST, "tessaply.1")
        done = subprocess.run(["groff", "-man", "-ww", "-z", "-Tutf8", page],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stderr, "")


def formats_of(help_text):
    """The formats the help's --format line lists: "Output format: psd, jpg, ... or webp (...)"."""
    listed = re.search(r"Output format: ([\w, ]+?) \(", " ".join(help_text.split())).group(1)
    return set(re.split(r", | or ", listed))


class Completions(unittest.TestCase):
    """Each shell's completion, driven as the shell drives it, in a folder of
    documents, another picture and a subfolder."""

    SHELLS = {
        "bash": lambda lines: ["bash", os.path.join(HERE, "complete.bash"),
                               os.path.join(DIST, "completions", "tessaply.bash"), *lines],
        "zsh": lambda lines: ["zsh", "-f", os.path.join(HERE, "complete.zsh"),
                              os.path.join(DIST, "completions"), *lines],
        "fish": lambda lines: ["fish", "--no-config", os.path.join(HERE, "complete.fish"),
                               os.path.join(DIST, "completions", "tessaply.fish"), *lines],
    }

    def complete(self, shell, lines):
        with tempfile.TemporaryDirectory() as folder:
            for name in ("a.psd", "B.PSB", "c.png"):
                open(os.path.join(folder, name), "wb").close()
            os.mkdir(os.path.join(folder, "sub"))
            done = subprocess.run(self.SHELLS[shell](lines), cwd=folder, capture_output=True,
                                  text=True, timeout=120, env={**os.environ, "HOME": folder})
        self.assertEqual(done.returncode, 0, done.stderr)
        candidates, current = {}, None
        for line in done.stdout.splitlines():
            if line.startswith("== "):
                current = line[3:]
                candidates[current] = set()
            elif line and current is not None:
                candidates[current].add(line.rstrip("/"))
        self.assertEqual(sorted(candidates), sorted(lines), done.stdout + done.stderr)
        return candidates

    def test_offers_what_each_place_takes(self):
        long_options = {o for o in options_of(help_of("export")) if o.startswith("--")}
        formats = formats_of(help_of("export"))
        self.assertIn("webp", formats)
        documents = {"a.psd", "B.PSB", "sub"}
        # line: (exactly these, or None) and (at least these) and (none of these)
        cases = {
            "tessaply ": (None, documents | {"export"}, {"c.png"}),
            "tessaply -": (None, {"--help", "--version"}, {"--format"}),
            "tessaply a.psd ": (None, documents, {"export", "c.png"}),
            "tessaply export ": (None, documents, {"export", "c.png"}),
            "tessaply export --": (long_options, set(), set()),
            "tessaply export -f ": (formats, set(), set()),
            "tessaply export --format ": (formats, set(), set()),
            "tessaply export -o ": ({"sub"}, set(), set()),
            "tessaply export --output ": ({"sub"}, set(), set()),
            "tessaply export --manifest ": (None, documents | {"c.png"}, set()),
            "tessaply export --png-level ": ({str(n) for n in range(10)}, set(), set()),
            "tessaply export -j ": (set(), set(), set()),
            "tessaply export --dry": ({"--dry-run"}, set(), set()),
            "tessaply export -q -f jpg ": (None, documents, {"c.png"}),
        }
        self.assertIn("--keep-tree", long_options)
        for shell in self.SHELLS:
            offered = self.complete(shell, list(cases))
            for line, (exactly, at_least, none_of) in cases.items():
                with self.subTest(shell=shell, line=line):
                    got = offered[line]
                    if exactly is not None:
                        self.assertEqual(sorted(got), sorted(exactly))
                    self.assertLessEqual(at_least, got)
                    self.assertFalse(got & none_of, sorted(got))


class MimeTypes(unittest.TestCase):
    """The package's MIME types over the system's: PSB files get a type of their
    own by name and by content, PSD files keep theirs."""

    def test_types_by_name_and_by_content(self):
        psd = b"8BPS\x00\x01" + bytes(20)
        psb = b"8BPS\x00\x02" + bytes(20)
        cases = [
            ("art.psd", psd, "image/vnd.adobe.photoshop"),
            ("art.psb", psb, "image/x-psb"),
            ("ART.PSB", psb, "image/x-psb"),
            ("unnamed-psd", psd, "image/vnd.adobe.photoshop"),
            ("unnamed-psb", psb, "image/x-psb"),
        ]
        with tempfile.TemporaryDirectory() as data:
            packages = os.path.join(data, "mime", "packages")
            os.makedirs(packages)
            shutil.copy("/usr/share/mime/packages/freedesktop.org.xml", packages)
            shutil.copy(os.path.join(DIST, "com.velmora.Tessaply.xml"), packages)
            env = {**os.environ, "XDG_DATA_HOME": data, "XDG_DATA_DIRS": data}
            done = subprocess.run(["update-mime-database", os.path.join(data, "mime")],
                                  capture_output=True, text=True, env=env, timeout=120)
            self.assertEqual((done.returncode, done.stderr), (0, ""))
            for name, content, expected in cases:
                with self.subTest(name):
                    path = os.path.join(data, name)
                    with open(path, "wb") as f:
                        f.write(content)
                    done = subprocess.run(["gio", "info", "-a", "standard::content-type", path],
                                          capture_output=True, text=True, env=env, timeout=60)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertIn(f"standard::content-type: {expected}\n", done.stdout)


class Icons(unittest.TestCase):
    """The icons are committed, so building needs no Python; they must stay what
    tools/make_artwork.py draws."""

    def test_are_what_the_artwork_script_draws(self):
        with tempfile.TemporaryDirectory() as out:
            script = os.path.join(HERE, "..", "..", "tools", "make_artwork.py")
            done = subprocess.run([sys.executable, script, os.path.join(out, "data"),
                                   os.path.join(out, "icons")],
                                  capture_output=True, text=True, timeout=300)
            self.assertEqual(done.returncode, 0, done.stderr)
            drawn = sorted(os.listdir(os.path.join(out, "icons")))
            self.assertEqual(drawn, sorted(os.listdir(os.path.join(DIST, "icons"))))
            pairs = [(os.path.join(out, "icons", name), os.path.join(DIST, "icons", name))
                     for name in drawn]
            pairs.append((os.path.join(out, "data", "tessaply.png"),
                          os.path.join(DIST, "..", "data", "tessaply.png")))
            for new, committed in pairs:
                with self.subTest(os.path.relpath(committed, os.path.join(DIST, ".."))):
                    with open(new, "rb") as a, open(committed, "rb") as b:
                        self.assertTrue(a.read() == b.read(), "run tools/make_artwork.py")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    arguments, rest = parser.parse_known_args()
    PROGRAM = arguments.program
    unittest.main(argv=[sys.argv[0], *rest])
