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
            ("joblist includes export", "joblist/a.h", '#include "export/window/export_host.h"\n', "joblist/ may not include"),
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
            ("the batch export includes the window's", "export/batch/run.cpp",
             '#include "export/window/layer_walk.h"\n', "export/batch/ may not include"),
            ("the window's export includes the batch's", "export/window/walk.cpp",
             '#include "export/batch/plan.h"\n', "export/window/ may not include"),
            ("the shared rules include a way out", "export/output_rules.cpp",
             '#include "export/batch/plan.h"\n', "export/ may not include"),
            ("the reader includes the renderer", "psd/read/document.cpp",
             '#include "psd/render/render.h"\n', "psd/read/ may not include"),
            ("the writer includes the reader", "psd/write/writer.cpp",
             '#include "psd/read/records.h"\n', "psd/write/ may not include"),
            ("the engine's bottom includes the reader", "psd/errors.h",
             '#include "psd/read/document.h"\n', "psd/ may not include"),
            ("the reader links the renderer", "psd/read/CMakeLists.txt",
             "target_link_libraries(tessaply_psd_read PUBLIC tessaply_psd_format tessaply_psd_render)\n",
             "tessaply_psd_read may not link tessaply_psd_render"),
            ("the batch export links the window's", "export/batch/CMakeLists.txt",
             "target_link_libraries(tessaply_export_batch PUBLIC tessaply_export tessaply_export_window)\n",
             "tessaply_export_batch may not link tessaply_export_window"),
        ]
        for name, path, text, message in cases:
            with self.subTest(name):
                code, out = run_on({path: text})
                self.assertEqual(code, 1, out)
                self.assertIn(message, out)
                self.assertIn(path.split("/")[0], out)

    def test_the_command_line_reaches_no_window_code(self):
        # Through the source file of a header the command line includes.
        cases = [
            ("a dialog", "platform/dialogs.h"),
            ("the window's export", "export/window/any_new_file.h"),
        ]
        for name, reached in cases:
            with self.subTest(name):
                code, out = run_on({
                    "app/command_line.cpp": '#include "export/batch/run.h"\n',
                    "export/batch/run.h": "#pragma once\n",
                    "export/batch/run.cpp": '#include "export/batch/run.h"\n#include "%s"\n' % reached,
                    reached: "#pragma once\n",
                })
                self.assertEqual(code, 1, out)
                self.assertIn("the command line reaches %s: %s <- export/batch/run.cpp <- "
                              "app/command_line.cpp" % (reached, reached), out)

    def test_allowed_edges_pass(self):
        code, out = run_on({
            "app/a.cpp": '#include "export/x.h"\n#include "joblist/y.h"\n#include "extras/z.h"\n'
                         '#include "platform/p.h"\n#include "psd/q.h"\n#include <QWidget>\n',
            "export/b.cpp": '#include "export/own.h"\n#include "platform/p.h"\n#include "psd/q.h"\n'
                            '#include "pictures/r.h"\n',
            "pictures/d.cpp": '#include "pictures/own.h"\n#include <QImage>\n',
            "psd/c.cpp": '#include "psd/own.h"\n#include <vector>\n#include "local.h"\n',
            "psd/render/r.cpp": '#include "psd/read/records.h"\n#include "psd/errors.h"\n',
            "export/batch/b.cpp": '#include "export/output_rules.h"\n#include "export/batch/plan.h"\n',
            "export/window/w.cpp": '#include "export/output_names.h"\n#include "psd/read/document.h"\n',
            "joblist/CMakeLists.txt": "target_link_libraries(tessaply_joblist PUBLIC tessaply_platform tessaply_psd)\n",
            "psd/CMakeLists.txt": "target_link_libraries(tessaply_psd INTERFACE tessaply_psd_read tessaply_psd_render)\n",
            "psd/render/CMakeLists.txt": "target_link_libraries(tessaply_psd_render PUBLIC tessaply_psd_read)\n",
        })
        self.assertEqual(code, 0, out)

    def test_the_project_itself_passes(self):
        done = subprocess.run([sys.executable, CHECKER], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout)


if __name__ == "__main__":
    unittest.main()
