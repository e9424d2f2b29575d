#!/usr/bin/env python3
"""The layer check passes on the tree and names file and line of each include a folder may not make.

Each case runs the check on a temporary copy of source/ with one planted line.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(ROOT, "scripts", "check-layers.py")


def run_check(root):
    return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True, timeout=60)


class CheckLayers(unittest.TestCase):
    def setUp(self):
        self.copy = tempfile.mkdtemp(prefix="vantorel-layers-")
        shutil.copytree(os.path.join(ROOT, "source"), os.path.join(self.copy, "source"),
                        ignore=shutil.ignore_patterns("resources"))

    def tearDown(self):
        shutil.rmtree(self.copy)

    def plant(self, relative, line):
        path = os.path.join(self.copy, "source", relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "a", encoding="utf-8") as f:
            f.write("\n" + line + "\n")
        with open(path, encoding="utf-8") as f:
            return sum(1 for _ in f)

    def test_the_tree_passes(self):
        result = run_check(self.copy)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout, "")

    def test_planted_includes_fail_naming_file_and_line(self):
        cases = [
            ("dsp/filters/CreativeFilter.cpp", '#include "ui/toolkit/StyleSheet.h"'),
            ("framework/fx/PluginEffect.cpp", '#include "ui/rack/EffectRowUI.h"'),
            ("turntable/timecode/TimecodeReader.h", "#include <juce_gui_basics/juce_gui_basics.h>"),
            ("sampler/AudioClip.cpp", '#include "framework/plugin/InternalPlugin.h"'),
            ("framework/util/SharedHelpers.cpp", '#include "framework/shared/MySharedData.h"'),
            ("framework/plugin/InternalPlugin.cpp", '#include "effects/BuiltInEffects.h"'),
            ("newfolder/Thing.cpp", '#include "ui/toolkit/DisplayWindow.h"'),
            ("modulation/sources/AutoMod.cpp", '#include "../ui/modulation/BlankModUI.h"'),
        ]
        for relative, line in cases:
            with self.subTest(file=relative, include=line):
                self.tearDown()
                self.setUp()
                number = self.plant(relative, line)
                result = run_check(self.copy)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(f"source/{relative}:{number}:", result.stdout)

    def test_views_and_the_standalone_program_may_include_views(self):
        self.plant("ui/rack/EffectRowUI.cpp", '#include "ui/toolkit/StyleSheet.h"')
        self.plant("standalone/VantorelStandaloneApp.cpp", '#include "ui/toolkit/StyleSheet.h"')
        self.assertEqual(run_check(self.copy).returncode, 0)


if __name__ == "__main__":
    unittest.main()
