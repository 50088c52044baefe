#!/usr/bin/python3
"""scripts/check-includes.py on small trees: folders, subfolders with lines of their own, whole
trees, and cycles."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECKER = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-includes.py"


def run(edges, files):
    """The checker's exit code and output on a tree of `files` (path -> includes)."""
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        readme = ["<!-- include-edges -->"] + ["    " + e for e in edges] + ["<!-- /include-edges -->"]
        (root / "README.md").write_text("\n".join(readme) + "\n")
        for path, includes in files.items():
            f = root / path
            f.parent.mkdir(parents=True, exist_ok=True)
            f.write_text("".join(f'#include "{i}"\n' for i in includes))
        done = subprocess.run(
            [sys.executable, str(CHECKER), "--root", str(root)], capture_output=True, text=True
        )
        return done.returncode, done.stdout + done.stderr


class CheckIncludes(unittest.TestCase):
    def test_cases(self):
        edges = [
            "eng/core/          -> libraries",
            "eng/render/        -> eng/core/",
            "eng/render/gl/     -> eng/render/, eng/core/",
            "eng/               -> eng/**",
            "app/               -> eng/**",
            "tests/, tools/     -> anything",
        ]
        cases = [
            # (what, files, expected exit code, a text the output must hold)
            ("downward includes pass",
             {"eng/render/mesh.h": ["eng/core/log.h"], "eng/core/log.h": [],
              "eng/render/gl/gl.cpp": ["eng/render/mesh.h"]}, 0, ""),
            ("a folder may not include its subfolder that has a line of its own",
             {"eng/render/mesh.h": ["eng/render/gl/gl.h"], "eng/render/gl/gl.h": []},
             1, "eng/render/mesh.h:1: folder eng/render/ may not include eng/render/gl/"),
            ("a subfolder without a line is its folder's own",
             {"eng/render/mesh.h": ["eng/render/text/font.h"], "eng/render/text/font.h": []}, 0, ""),
            ("a plain name is that folder alone",
             {"eng/render/mesh.h": ["eng/scene/world.h"], "eng/scene/world.h": []},
             1, "folder eng/render/ may not include eng/"),
            ("** is the whole tree",
             {"app/main.cpp": ["eng/render/gl/gl.h"], "eng/types.cpp": ["eng/render/gl/gl.h"],
              "eng/render/gl/gl.h": []}, 0, ""),
            ("a lower folder may not include the top",
             {"eng/core/log.h": ["eng/types.h"], "eng/types.h": []},
             1, "folder eng/core/ may not include eng/"),
            ("folders that may include anything are left out of the cycle check",
             {"tests/a.cpp": ["tools/b.h"], "tools/b.h": ["tests/a.h"], "tests/a.h": []}, 0, ""),
            ("a folder without a line fails",
             {"other/x.cpp": []}, 1, "folder other/ has no include edges"),
        ]
        for what, files, code, text in cases:
            with self.subTest(what):
                got, out = run(edges, files)
                self.assertEqual(got, code, out)
                self.assertIn(text, out)

    def test_a_cycle_fails_even_where_the_lines_allow_it(self):
        edges = ["p/ -> q/", "q/ -> r/", "r/ -> p/"]
        files = {"p/a.h": ["q/b.h"], "q/b.h": ["r/c.h"], "r/c.h": ["p/d.h"], "p/d.h": []}
        got, out = run(edges, files)
        self.assertEqual(got, 1, out)
        self.assertIn("include cycle: p/ -> q/ (p/a.h:1), q/ -> r/ (q/b.h:1), r/ -> p/ (r/c.h:1)",
                      out)
        self.assertEqual(out.count("include cycle"), 1, out)


if __name__ == "__main__":
    unittest.main()
