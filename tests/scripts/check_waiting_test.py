#!/usr/bin/env python3
"""The waiting-comment check on small trees: what it refuses, what a Waiting item lets through."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                     "check_waiting.py")

PAGE = "# Working\n\n## Waiting\n{items}\n## Next\n- `a/B.cpp` \"outside the list\": ignored\n"


def run(files, items=""):
    with tempfile.TemporaryDirectory() as root:
        for rel, text in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
        with open(os.path.join(root, "HACKING.md"), "w", encoding="utf-8") as out:
            out.write(PAGE.format(items=items))
        done = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True,
                              text=True)
        return done.returncode, done.stdout


class CheckWaiting(unittest.TestCase):
    def test_waiting_comments_fail_with_file_and_line(self):
        cases = [
            "    // [renderer] the gun model at both barrels.\n",
            "    // The weapons fire here once the glider exists.\n",
            "    // TODO: draw the beam\n",
            "    // A stand-in answers until the manager lands.\n",
            "    /* Nothing is drawn for now. */\n",
            "    // The follow camera's class arrives with the camera object.\n",
            "    // The smoke waits for the glider's drawing.\n",
            "    // The muzzle's base waits for the cockpit view.\n",
            "    // The gates are added here once the race world and the road engine exist.\n",
            "    // Registered with them once those managers exist.\n",
            "    // The lights follow until the scene's renderers have landed.\n",
            "    // The type's row arrives with the equipment.\n",
            "    // The mark is reset to -1 here once the renderer keeps it.\n",
            # A phrase split by the line break is read across it.
            "    // The ids come from the record once the \"Configs\" manager\n    // exists.\n",
        ]
        for comment in cases:
            with self.subTest(comment=comment.strip()):
                code, out = run({"game/Race.cpp": "void F() {\n    Step();\n" + comment + "}\n"})
                self.assertEqual(code, 1, out)
                self.assertIn("game/Race.cpp:3:", out)

    def test_a_numbered_step_without_code_fails(self):
        code, out = run({"game/Input.cpp": "void F() {\n    // 13.\n    Select();\n"
                                           "    // 14. The weapons fire through the glider.\n}\n"})
        self.assertEqual(code, 1, out)
        self.assertIn("game/Input.cpp:4: a step left as a comment", out)
        self.assertNotIn("Input.cpp:2:", out)

    def test_descriptive_words_pass(self):
        code, out = run({"engine/Queue.h": "// Blocks until a message arrives.\n"
                                           "// True when the path exists afterwards.\n"
                                           "// A later request empties the list.\n"
                                           "// Looked up once the mechs exist.\n"
                                           "// Reads [DEVELOP] LegacyMenus; the grid is [y][x].\n"
                                           "// A rename is kept once the folder that holds it is on disk.\n"
                                           "// With split timing on, waits for the GL work at the renderer's\n"
                                           "// pass ends.\n"
                                           "const char* s = \"// TODO in a string\";\n",
                         "scripts/run.sh": "#!/bin/sh\n# Installs what is not there.\n"})
        self.assertEqual(code, 0, out)

    def test_a_listed_comment_passes_and_a_stale_item_fails(self):
        source = {"objects/Gun.cpp": "void F() {\n    // [renderer] the tracers wait.\n}\n"}
        listed = '- `objects/Gun.cpp` "the tracers wait": the beam builder; it is not there.\n'
        self.assertEqual(run(source, listed)[0], 0)
        other_file = '- `objects/Other.cpp` "the tracers wait": wrong file.\n'
        self.assertEqual(run(source, other_file)[0], 1)
        code, out = run({"objects/Gun.cpp": "void F() {}\n"}, listed)
        self.assertEqual(code, 1)
        self.assertIn("HACKING.md:4:", out)
        self.assertIn("no waiting comment holds any more", out)


if __name__ == "__main__":
    unittest.main()
