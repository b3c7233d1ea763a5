#!/usr/bin/env python3
"""Tests of scripts/check-layering.py on small source trees written into a temporary directory:
a layered tree passes, and each kind of fault (upward include, mutual include, stale or too
narrow exception, DEPENDS out of step, a test that includes what it does not link) fails with
a line naming the file and the subsystems."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts',
                      'check-layering.py')

# A small layered tree: base <- model <- engine <- driver, where the engine may use the
# driver's model header through the one exception.
BASE_TREE = {
    'CMakeLists.txt': 'set(TARNU_SUBSYSTEMS\n  base model engine driver)  # order\n',
    'cmake/LayeringAllow.txt':
        '# exceptions\nengine -> driver/Model.h: the engine works on the model object\n',
    'src/base/CMakeLists.txt': 'tarnu_subsystem(base)\ntarnu_subsystem_tests(base)\n',
    'src/base/Util.h': '#pragma once\n#include <vector>\n',
    'src/model/CMakeLists.txt': 'tarnu_subsystem(model DEPENDS base)\n',
    'src/model/Molecule.h': '#pragma once\n#include "base/Util.h"\n#include "model/Atom.h"\n',
    'src/model/Atom.h': '#pragma once\n',
    'src/engine/CMakeLists.txt':
        '# The engine.\ntarnu_subsystem(engine DEPENDS model\n  driver LIBRARIES m)\n'
        'tarnu_subsystem_tests(engine LIBRARIES driver)\n',
    'src/engine/Engine.cpp': '#include "engine/Engine.h"\n#include "driver/Model.h"\n',
    'src/engine/Engine.h': '#pragma once\n  #  include "model/Molecule.h"\n',
    'src/engine/tests/Engine_test.cpp': '#include "engine/Engine.h"\n#include "driver/Job.h"\n',
    'src/driver/CMakeLists.txt': 'tarnu_subsystem(driver DEPENDS base model engine)\n',
    'src/driver/Model.h': '#pragma once\n#include "model/Molecule.h"\n#include "engine/Engine.h"\n',
    'src/driver/Job.h': '#pragma once\n#include "base/Util.h"\n',
}


def run_check(changes):
    """Writes BASE_TREE with `changes` (path -> text, None removes) and runs the check."""
    tree = dict(BASE_TREE)
    tree.update(changes)
    with tempfile.TemporaryDirectory() as root:
        for path, text in tree.items():
            if text is None:
                continue
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'w') as f:
                f.write(text)
        result = subprocess.run([sys.executable, SCRIPT, root], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, universal_newlines=True)
    return result.returncode, result.stdout


class LayeringCheck(unittest.TestCase):
    def assertFault(self, changes, *texts):
        code, out = run_check(changes)
        self.assertEqual(code, 1, out)
        for text in texts:
            self.assertIn(text, out)

    def test_layered_tree_passes(self):
        code, out = run_check({})
        self.assertEqual(code, 0, out)
        self.assertIn('The include graph of src/ is layered.', out)
        self.assertIn('engine     -> driver model', out)

    def test_upward_include_fails(self):
        self.assertFault(
            {'src/base/Util.h': '#pragma once\n#include "model/Atom.h"\n'},
            'Layering fault: src/base/Util.h:2: "model/Atom.h" is an upward include: model '
            'comes after base',
            'src/base/CMakeLists.txt: DEPENDS lacks model')

    def test_mutual_include_fails(self):
        # Both directions ordinary includes: the upward one and the pair are reported.
        self.assertFault(
            {'src/model/Atom.h': '#pragma once\n#include "engine/Engine.h"\n',
             'src/model/CMakeLists.txt': 'tarnu_subsystem(model DEPENDS base engine)\n'},
            'engine and model include each other',
            'src/model/Atom.h:2: "engine/Engine.h" is an upward include')

    def test_exception_covers_only_its_header(self):
        self.assertFault(
            {'src/engine/Engine.cpp':
                 '#include "engine/Engine.h"\n#include "driver/Model.h"\n#include "driver/Job.h"\n'},
            'src/engine/Engine.cpp:3: "driver/Job.h" is an upward include',
            'driver and engine include each other')

    def test_stale_exception_fails(self):
        self.assertFault(
            {'src/engine/Engine.cpp': '#include "engine/Engine.h"\n',
             'src/engine/CMakeLists.txt':
                 'tarnu_subsystem(engine DEPENDS model)\n'
                 'tarnu_subsystem_tests(engine LIBRARIES driver)\n'},
            'cmake/LayeringAllow.txt:2: the exception "engine -> driver/Model.h" is not used')

    def test_exception_without_reason_fails(self):
        self.assertFault({'cmake/LayeringAllow.txt': 'engine -> driver/Model.h\n'},
                         'not of the form', 'is an upward include')

    def test_depends_out_of_step_fails(self):
        self.assertFault(
            {'src/driver/CMakeLists.txt': 'tarnu_subsystem(driver DEPENDS base engine base)\n'},
            'src/driver/CMakeLists.txt: DEPENDS lacks model, which src/driver/Model.h:2 includes')
        self.assertFault(
            {'src/model/CMakeLists.txt': 'tarnu_subsystem(model DEPENDS base driver)\n'},
            'src/model/CMakeLists.txt: DEPENDS names driver, which no source of model includes')

    def test_undeclared_subsystem_fails(self):
        self.assertFault({'src/extra/CMakeLists.txt': 'tarnu_subsystem(extra DEPENDS base)\n',
                          'src/extra/X.h': '#include "base/Util.h"\n'},
                         'src/extra: subsystem missing from TARNU_SUBSYSTEMS')

    def test_test_including_what_it_does_not_link_fails(self):
        self.assertFault(
            {'src/base/tests/Util_test.cpp': '#include "base/Util.h"\n#include "model/Atom.h"\n'},
            'src/base/tests/Util_test.cpp:2: "model/Atom.h" is not linked into base-test')
        # A test may include a subsystem above its own when its binary links it (the engine's
        # test includes the driver, which its LIBRARIES name).
        code, out = run_check({'src/engine/tests/Engine_test.cpp': '#include "driver/Job.h"\n'})
        self.assertEqual(code, 0, out)

if __name__ == '__main__':
    unittest.main(verbosity=2)
