"""A build with the test hooks: its stand-in carries every mark of them that
the package test looks for (so that test, finding none, proves something), and
the programs carry none, with or without the hooks."""

import os
import unittest

from harness import KELODB, OSTRELIN
from hook_scan import EXPORTED_HOOKS, HOOK_STRINGS, hooks_in

LIBRARY = os.environ.get("OSTRELIN_VUMOUTIL", "")


class HookMarksTest(unittest.TestCase):
    def test_the_stand_in_of_this_build_carries_the_hooks(self):
        self.assertTrue(os.path.isfile(LIBRARY), "OSTRELIN_VUMOUTIL names the built library")
        found = hooks_in(LIBRARY)
        self.assertEqual(sorted(set(HOOK_STRINGS) - set(found["strings"])), [])
        self.assertEqual(sorted(set(EXPORTED_HOOKS) - set(found["symbols"])), [])

    def test_the_programs_carry_no_hook(self):
        for program in (OSTRELIN, KELODB):
            with self.subTest(program=os.path.basename(program)):
                self.assertEqual(hooks_in(program), {"strings": [], "symbols": []})


if __name__ == "__main__":
    unittest.main()
