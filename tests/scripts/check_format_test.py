#!/usr/bin/env python3
"""The format check passes on formatted files and names a badly formatted one; it reads nothing outside
source/, tests/ and bench/.
"""

import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(ROOT, "scripts", "check-format.sh")
FORMATTED = "int twice(int x)\n{\n    return 2 * x;\n}\n"
UNFORMATTED = "int   twice( int x ) { return 2*x; }\n"


@unittest.skipIf(shutil.which("clang-format") is None, "clang-format is installed by scripts/setup.sh")
class CheckFormat(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="vantorel-format-")
        with open(os.path.join(self.root, ".clang-format"), "w", encoding="utf-8") as f:
            f.write("BasedOnStyle: LLVM\nIndentWidth: 4\nBreakBeforeBraces: Allman\n"
                    "AllowShortFunctionsOnASingleLine: None\n")
        self.write("source/dsp/Good.cpp", FORMATTED)
        self.write("tests/dsp/GoodTest.cpp", FORMATTED)

    def tearDown(self):
        shutil.rmtree(self.root)

    def write(self, relative, text):
        path = os.path.join(self.root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)

    def run_check(self):
        return subprocess.run(["bash", CHECK, self.root], capture_output=True, text=True, timeout=60)

    def test_formatted_files_pass(self):
        result = self.run_check()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_a_badly_formatted_file_fails_by_name(self):
        self.write("bench/Bad.cpp", UNFORMATTED)
        result = self.run_check()
        self.assertEqual(result.returncode, 1)
        self.assertIn("bench/Bad.cpp:1:", result.stdout)
        self.assertNotIn("Good", result.stdout)

    def test_generated_and_outside_files_are_not_read(self):
        self.write("build/source/Vantorel_artefacts/JuceLibraryCode/JuceHeader.h", UNFORMATTED)
        self.write("source/Vantorel_artefacts/JuceLibraryCode/BinaryData.cpp", UNFORMATTED)
        self.write("scripts/tool.c", UNFORMATTED)
        result = self.run_check()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
