#!/usr/bin/env python3
"""Tests of check_layers.py: a small tree with one injected include per case, and the project's own
tree with an upward include added through an AS=FILE argument."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "check_layers.py")
PROJECT = os.path.normpath(os.path.join(HERE, "..", ".."))

LAYERS = """# lowest first
platform
geometry
model  # comment beside a layer
dxf dwg
preview
desktop only core/preview/preview.h
"""

LIBRARIES = """cad_add_library(cad_platform DIR platform DEPS Threads::Threads)
cad_add_library(cad_geometry DIR geometry DEPS cad_platform)
cad_add_library(cad_model DIR model
  DEPS cad_geometry cad_platform EXCLUDE "_old\\.cpp$")
cad_add_library(cad_dxf DIR dxf DEPS cad_model)
cad_add_library(cad_dwg DIR dwg DEPS cad_model)
cad_add_library(cad_preview DIR preview DEPS cad_dxf cad_dwg)
"""

# Files every case starts from; each includes and links only what the order allows.
BASE = {
    "core/CMakeLists.txt": LIBRARIES,
    "core/platform/clock.h": "#pragma once\n",
    "core/geometry/vector.h": '#include "core/platform/clock.h"\n',
    "core/model/entity.h": '#include "core/geometry/vector.h"\n#include "core/model/handle.h"\n',
    "core/dxf/reader.h": '#include "core/model/entity.h"\n',
    "core/dwg/reader.h": '#include "core/model/entity.h"\n',
    "core/preview/preview.h": '#include "core/dxf/reader.h"\n#include "core/dwg/reader.h"\n',
    "desktop/window.h": '#include "core/preview/preview.h"\n#include "desktop/canvas/paint.h"\n',
    "tests/model/entity_test.cpp": '#include "core/model/entity.h"\n#include "tests/geometry/expect.h"\n',
    "tests/support/writer.h": '#include "core/dxf/reader.h"\n',
}


def run(root, *extra):
    return subprocess.run([sys.executable, CHECKER, "--root", root, *extra], capture_output=True, text=True)


class CheckLayersTest(unittest.TestCase):
    def tree(self, files):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        for path, text in {"core/LAYERS": LAYERS, **files}.items():
            full = os.path.join(directory.name, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        return directory.name

    def test_the_allowed_tree_passes(self):
        result = run(self.tree(BASE))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout, "8 files follow the layer order\n")

    def test_each_injected_link(self):
        # (the line of core/CMakeLists.txt replaced, its new text, the line printed)
        cases = [
            ("cad_geometry DIR geometry DEPS cad_platform", "cad_geometry DIR geometry DEPS cad_model",
             "core/CMakeLists.txt:2: cad_geometry links cad_model: model is above geometry"),
            ("cad_dxf DIR dxf DEPS cad_model", "cad_dxf DIR dxf DEPS cad_model cad_dwg",
             "core/CMakeLists.txt:5: cad_dxf links cad_dwg: dxf and dwg are side by side"),
            ("cad_model DIR model", "cad_model DIR model SOURCES a.cpp DEPS cad_preview",
             "core/CMakeLists.txt:3: cad_model links cad_preview: preview is above model"),
            ("cad_dwg DIR dwg DEPS cad_model", "cad_dwg DIR dwg DEPS cad_dwg",
             "core/CMakeLists.txt:6: cad_dwg links cad_dwg: a layer does not link itself"),
            ("cad_dwg DIR dwg DEPS cad_model", "cad_search DIR search DEPS cad_model",
             "core/CMakeLists.txt:6: cad_search builds search, which is no layer"),
        ]
        for old, new, expected in cases:
            with self.subTest(new=new):
                self.assertIn(old, LIBRARIES)
                result = run(self.tree({**BASE, "core/CMakeLists.txt": LIBRARIES.replace(old, new)}))
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertEqual(result.stdout.splitlines(), [expected])

    def test_each_injected_include(self):
        # (file, its text, the line printed or None when the include is allowed)
        cases = [
            ("core/geometry/box.h", '#pragma once\n#include "core/model/entity.h"\n',
             "core/geometry/box.h:2: geometry -> model (core/model/entity.h): model is above geometry"),
            ("core/platform/hash.h", "#include <core/model/handle.h>\n",
             "core/platform/hash.h:1: platform -> model (core/model/handle.h): model is above platform"),
            ("core/dxf/twin.cpp", '#include "core/dwg/reader.h"\n',
             "core/dxf/twin.cpp:1: dxf -> dwg (core/dwg/reader.h): dxf and dwg are side by side"),
            ("core/dwg/sub/twin.cpp", '  #  include "core/dxf/reader.h"\n',
             "core/dwg/sub/twin.cpp:1: dwg -> dxf (core/dxf/reader.h): dwg and dxf are side by side"),
            ("core/model/more.h", '#include "core/preview/preview.h"\n',
             "core/model/more.h:1: model -> preview (core/preview/preview.h): preview is above model"),
            ("core/model/up.h", '#include "desktop/window.h"\n',
             "core/model/up.h:1: model -> desktop (desktop/window.h): desktop is above model"),
            ("desktop/deep.cpp", '#include "core/model/entity.h"\n',
             "desktop/deep.cpp:1: desktop -> model (core/model/entity.h): "
             "desktop takes only core/preview/preview.h from below"),
            ("core/model/odd.h", '#include "core/search/index.h"\n',
             "core/model/odd.h:1: model -> search (core/search/index.h): search is no layer"),
            ("core/search/index.h", "#pragma once\n",
             "core/search/index.h:1: search is no layer (add the folder to the layers file)"),
            ("tests/geometry/box_test.cpp", '#include "core/dxf/reader.h"\n',
             "tests/geometry/box_test.cpp:1: geometry -> dxf (core/dxf/reader.h): dxf is above geometry"),
            ("tests/geometry/expect.h", '#include "tests/model/entity_test.cpp"\n',
             "tests/geometry/expect.h:1: geometry -> model (tests/model/entity_test.cpp): model is above geometry"),
            ("core/geometry/space/nurbs.h", '#include "../../model/entity.h"\n',
             "core/geometry/space/nurbs.h:1: geometry -> model (core/model/entity.h): model is above geometry"),
            # Allowed: downward, within a layer, commented out, folders outside the layers.
            ("core/preview/scene.cpp", '#include "core/platform/clock.h"\n#include "core/preview/x.h"\n', None),
            ("core/model/entity.cpp", '#include "entity.h"\n#include "../geometry/vector.h"\n', None),
            ("core/geometry/note.h", '// #include "core/model/entity.h"\n', None),
            ("tests/support/other.h", '#include "core/preview/preview.h"\n', None),
            ("tests/corpus/all_test.cpp", '#include "desktop/window.h"\n', None),
            ("bench/model/bench.cpp", '#include "core/preview/preview.h"\n', None),
        ]
        for path, text, expected in cases:
            with self.subTest(path=path, text=text):
                result = run(self.tree({**BASE, path: text}))
                if expected is None:
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                else:
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    self.assertEqual(result.stdout.splitlines(), [expected])

    def test_a_bad_layers_file_is_refused(self):
        for text in ["model\nmodel\n", "desktop only\n", "only core/preview/preview.h\n"]:
            with self.subTest(text=text):
                result = run(self.tree({**BASE, "core/LAYERS": text}))
                self.assertEqual(result.returncode, 2, result.stdout + result.stderr)

    def test_an_upward_include_injected_into_the_project(self):
        # The project's own tree and layer order, with one more header in the platform folder that
        # reaches for the model.
        with tempfile.NamedTemporaryFile("w", suffix=".h", delete=False) as f:
            f.write('#pragma once\n\n#include "core/model/handle.h"\n')
        self.addCleanup(os.unlink, f.name)
        result = run(PROJECT, "core/platform/injected.h=" + f.name)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertEqual(result.stdout.splitlines(), [
            "core/platform/injected.h:3: platform -> model (core/model/handle.h): model is above platform"
        ])
        self.assertEqual(run(PROJECT).returncode, 0)


if __name__ == "__main__":
    unittest.main()
