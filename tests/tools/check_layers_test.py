#!/usr/bin/env python3
"""tools/check_layers on small trees: each forbidden edge is caught, allowed ones pass."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check_layers")


def run_on(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
        return done.returncode, done.stdout


class CheckLayers(unittest.TestCase):
    def test_forbidden_edges_are_reported(self):
        cases = [
            ("export includes app", "export/run.cpp", '#include "app/main_window.h"\n', "export/ may not include"),
            ("joblist includes export", "joblist/a.h", '#include "export/export_host.h"\n', "joblist/ may not include"),
            ("export includes joblist", "export/b.cpp", '  #  include "joblist/job_list.h"\n', "may not include"),
            ("platform includes psd", "platform/c.cpp", '#include "psd/read/document.h"\n', "platform/ may not include"),
            ("psd includes platform", "psd/d.cpp", '#include "platform/app_error.h"\n', "psd/ may not include"),
            ("psd includes Qt", "psd/e.cpp", "#include <QString>\n", "plain C++"),
            ("a library includes a test", "app/f.cpp", '#include "tests/support/x.h"\n', "app/ may not include"),
            ("pictures includes platform", "pictures/g.cpp", '#include "platform/app_error.h"\n',
             "pictures/ may not include"),
            ("pictures includes a widget", "pictures/h.cpp", "#include <QWidget>\n", "no widgets"),
            ("pictures links widgets", "pictures/CMakeLists.txt",
             "target_link_libraries(tessaply_pictures PUBLIC Qt6::Widgets)\n", "may not link Qt6::Widgets"),
            ("export links app", "export/CMakeLists.txt",
             "target_link_libraries(tessaply_export PUBLIC tessaply_platform\n  tessaply_app)\n",
             "tessaply_export may not link tessaply_app"),
        ]
        for name, path, text, message in cases:
            with self.subTest(name):
                code, out = run_on({path: text})
                self.assertEqual(code, 1, out)
                self.assertIn(message, out)
                self.assertIn(path.split("/")[0], out)

    def test_the_command_line_reaches_no_window_code(self):
        # Through the source file of a header the command line includes.
        code, out = run_on({
            "app/command_line.cpp": '#include "export/batch_run.h"\n',
            "export/batch_run.h": "#pragma once\n",
            "export/batch_run.cpp": '#include "export/batch_run.h"\n#include "platform/dialogs.h"\n',
            "platform/dialogs.h": "#pragma once\n",
        })
        self.assertEqual(code, 1, out)
        self.assertIn("the command line reaches platform/dialogs.h: platform/dialogs.h <- "
                      "export/batch_run.cpp <- app/command_line.cpp", out)

    def test_allowed_edges_pass(self):
        code, out = run_on({
            "app/a.cpp": '#include "export/x.h"\n#include "joblist/y.h"\n#include "extras/z.h"\n'
                         '#include "platform/p.h"\n#include "psd/q.h"\n#include <QWidget>\n',
            "export/b.cpp": '#include "export/own.h"\n#include "platform/p.h"\n#include "psd/q.h"\n'
                            '#include "pictures/r.h"\n',
            "pictures/d.cpp": '#include "pictures/own.h"\n#include <QImage>\n',
            "psd/c.cpp": '#include "psd/own.h"\n#include <vector>\n#include "local.h"\n',
            "joblist/CMakeLists.txt": "target_link_libraries(tessaply_joblist PUBLIC tessaply_platform tessaply_psd)\n",
        })
        self.assertEqual(code, 0, out)

    def test_the_project_itself_passes(self):
        done = subprocess.run([sys.executable, CHECKER], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout)


if __name__ == "__main__":
    unittest.main()
