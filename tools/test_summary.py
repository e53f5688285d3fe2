#!/usr/bin/env python3
"""Reads the JUnit file of a ctest run and prints one line for tools/check:

    PASSED FAILED SKIPPED REASONS

REASONS names why tests were skipped, most first and a tab between two
("46 no outside corpus at ../shared/corpus<TAB>1 running as root"), "-" when
none was. A test skips with
the message its GTEST_SKIP gives, the line after "Skipped" in its output.

    tools/test_summary.py RESULTS.xml
"""
import collections
import sys
import xml.etree.ElementTree as ElementTree


def skip_reason(output):
    lines = (output or "").splitlines()
    for i, line in enumerate(lines):
        if line.rstrip().endswith(": Skipped") and i + 1 < len(lines) and lines[i + 1].strip():
            return lines[i + 1].strip()
    return "no reason given"


def main():
    cases = ElementTree.parse(sys.argv[1]).getroot().iter("testcase")
    passed = failed = 0
    reasons = collections.Counter()
    for case in cases:
        status = case.get("status")
        if case.find("skipped") is not None or status in ("notrun", "disabled"):
            if status == "disabled":
                continue  # DISABLED_ in the source: not a test of this run
            reasons[skip_reason(case.findtext("system-out"))] += 1
        elif case.find("failure") is not None or case.find("error") is not None or status == "fail":
            failed += 1
        else:
            passed += 1
    named = "\t".join("%d %s" % (n, reason) for reason, n in reasons.most_common()) or "-"
    print(passed, failed, sum(reasons.values()), named)


if __name__ == "__main__":
    main()
