#!/usr/bin/env python3
"""Checks that every #include of source/ follows the layer rule of docs/ARCHITECTURE.md.

Usage: check-layers.py [ROOT]   (ROOT is the checkout, by default the one holding this script)

Prints one line per include that a folder may not make, "file:line: ...", and exits with 1 when there is
any. The table below is the rule: the first entry whose pattern matches a file's path (relative to
source/) says which of our folders it may include and whether it may include JUCE's GUI modules.
"""

import fnmatch
import os
import re
import sys

ANY = None  # every folder of source/

# The parts of sampler/ that stay free of the engine core: the clip, its readers and the preview player.
SAMPLER_LOW = ["sampler/AudioClip*", "sampler/*Resampler*", "sampler/*Reader*", "sampler/SkipFader*",
               "sampler/AudioPlayer*"]

BOTTOM = ["framework/util/", "framework/nodes/"]

# (patterns of the including file, folders or file patterns it may include, JUCE GUI modules allowed)
RULES = [
    (["ui/*", "standalone/*"], ANY, True),
    (["framework/util/*"], ["framework/util/"], False),
    (["dsp/*"], ["dsp/"] + BOTTOM, False),
    (["turntable/timecode/*"], ["turntable/timecode/"] + BOTTOM, False),
    (SAMPLER_LOW, SAMPLER_LOW + BOTTOM, False),
    (["online/*"], ["online/", "framework/util/", "framework/state/"], True),
    (["resources/*"], [], True),
    (["framework/*", "modulation/*"], ["framework/", "modulation/", "online/", "dsp/"] + SAMPLER_LOW, True),
    (["effects/*", "sampler/*"], ["effects/", "sampler/", "framework/", "modulation/", "online/", "dsp/"], True),
    (["turntable/*"], ["turntable/", "effects/", "sampler/", "framework/", "modulation/", "online/", "dsp/"], True),
    # A folder the table does not know yet is engine code: anything but the views.
    (["*"], ["framework/", "modulation/", "online/", "dsp/", "effects/", "sampler/", "turntable/",
             "resources/"], True),
]

GUI_MODULES = ("juce_graphics", "juce_gui_basics", "juce_gui_extra", "juce_opengl", "juce_audio_utils",
               "juce_audio_processors", "juce_audio_plugin_client", "juce_video")

QUOTED = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
ANGLED = re.compile(r"^\s*#\s*include\s*<([^>]+)>")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".c", ".mm")


def rule_for(path):
    for patterns, allowed, gui in RULES:
        if any(fnmatch.fnmatchcase(path, p) for p in patterns):
            return allowed, gui
    raise AssertionError("the last rule matches every path")


def may_include(allowed, target):
    if allowed is ANY:
        return True
    for entry in allowed:
        if entry.endswith("/") and target.startswith(entry):
            return True
        if not entry.endswith("/") and fnmatch.fnmatchcase(target, entry):
            return True
    return False


def check_file(source_root, path):
    relative = os.path.relpath(path, source_root).replace(os.sep, "/")
    allowed, gui = rule_for(relative)
    problems = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            quoted = QUOTED.match(line)
            if quoted:
                target = quoted.group(1)
                where = f"{os.path.join('source', relative)}:{number}"
                if "../" in target or target.startswith("./"):
                    problems.append(f'{where}: relative include "{target}": name it from source/')
                elif "/" not in target:
                    problems.append(f'{where}: include "{target}" without its folder: name it from source/')
                elif not may_include(allowed, target):
                    problems.append(f'{where}: {relative.split("/")[0]}/ may not include "{target}"')
                continue
            angled = ANGLED.match(line)
            if angled and not gui:
                module = angled.group(1).split("/")[0]
                if module in GUI_MODULES or module == "JuceHeader.h":
                    where = f"{os.path.join('source', relative)}:{number}"
                    problems.append(f"{where}: this folder includes only non-GUI JUCE modules, not <{angled.group(1)}>")
    return problems


def check_relative(root, path):
    relative = os.path.relpath(path, root).replace(os.sep, "/")
    with open(path, encoding="utf-8", errors="replace") as f:
        return [f'{relative}:{number}: relative include "{m.group(1)}": name it from source/ or tests/'
                for number, line in enumerate(f, 1)
                for m in [QUOTED.match(line)] if m and "../" in m.group(1)]


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    source_root = os.path.join(root, "source")
    if not os.path.isdir(source_root):
        print(f"check-layers: no source/ folder in {root}", file=sys.stderr)
        return 2
    problems = []
    for folder, _, files in os.walk(source_root):
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                problems += check_file(source_root, os.path.join(folder, name))
    # The tests and benchmarks name their includes from source/ or tests/ as well.
    for tree in ("tests", "bench"):
        for folder, _, files in os.walk(os.path.join(root, tree)):
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    problems += check_relative(root, os.path.join(folder, name))
    for problem in sorted(problems):
        print(problem)
    if problems:
        print(f"check-layers: {len(problems)} include(s) against the layer rule (see docs/ARCHITECTURE.md)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
