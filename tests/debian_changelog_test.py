"""packaging/debian_changelog.py: CHANGELOG.md as a Debian changelog, held
against exact texts and against dpkg's own reading of the real one.

    python3 debian_changelog_test.py
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "packaging"))
import debian_changelog  # noqa: E402

WHO = "quorjet developers <quorjet@example.org>"
# 2027-01-02 03:04:05 UTC, a Saturday.
NOW = 1798859045

CASES = [
    (
        "a release: a paragraph, items over several lines, the day's name",
        "# Changelog\n\n## 2.1.0 (2027-03-01)\n\nThe second.\n\n- An item\n  over two lines.\n- Another.\n",
        "quorjet (2.1.0) unstable; urgency=medium\n\n  The second.\n\n  * An item over two lines.\n"
        "  * Another.\n\n -- " + WHO + "  Mon, 01 Mar 2027 00:00:00 +0000\n",
    ),
    (
        "unreleased changes: the package's version, UNRELEASED, the source's time",
        "# Changelog\n\n## Unreleased\n\n- New.\n\n## 1.0.0 (2026-12-22)\n\n- Old.\n",
        "quorjet (9.9.9) UNRELEASED; urgency=medium\n\n  * New.\n\n -- " + WHO
        + "  Sat, 02 Jan 2027 03:04:05 +0000\n\nquorjet (1.0.0) unstable; urgency=medium\n\n  * Old.\n\n -- " + WHO
        + "  Tue, 22 Dec 2026 00:00:00 +0000\n",
    ),
    (
        "a long item wrapped again to 78 columns below its bullet",
        "## 1.0.0 (2026-12-22)\n\n- " + "word " * 20 + "\n  " + "more " * 10 + "\n",
        "quorjet (1.0.0) unstable; urgency=medium\n\n  * " + "word " * 14 + "word\n    " + "word " * 5
        + "more " * 9 + "more\n\n -- " + WHO + "  Tue, 22 Dec 2026 00:00:00 +0000\n",
    ),
]


class DebianChangelogTest(unittest.TestCase):
    def test_cases(self):
        for name, markdown, expected in CASES:
            with self.subTest(name):
                self.assertEqual(debian_changelog.entries(markdown, "9.9.9", WHO, NOW), expected)

    def test_a_heading_that_names_no_version_is_refused(self):
        with self.assertRaises(SystemExit):
            debian_changelog.entries("## Someday\n\n- x\n", "1.0.0", WHO, NOW)

    def test_dpkg_reads_the_real_changelog_with_every_word(self):
        with open(os.path.join(ROOT, "CHANGELOG.md"), encoding="utf-8") as file:
            markdown = file.read()
        text = debian_changelog.entries(markdown, "1.0.0", WHO, NOW)
        self.assertTrue(all(len(line) <= 78 for line in text.splitlines()))
        with tempfile.NamedTemporaryFile("w", suffix=".changelog", encoding="utf-8") as file:
            file.write(text)
            file.flush()
            parsed = subprocess.run(["dpkg-parsechangelog", "-l", file.name, "--all", "--format", "rfc822"],
                                    capture_output=True, text=True, check=True)
        self.assertEqual(parsed.stderr, "")
        headings = re.findall(r"^## (?:Unreleased|(\S+) \()", markdown, re.M)
        self.assertEqual(re.findall(r"^Version: (.*)$", parsed.stdout, re.M),
                         [version or "1.0.0" for version in headings])
        # The words in their order, but for the headings, bullets, trailers.
        source = re.sub(r"^#.*$|^- ", "", markdown, flags=re.M).split()
        written = re.sub(r"^quorjet \(.*$|^ -- .*$|^  \* ", "", text, flags=re.M).split()
        self.assertEqual(written, source)


if __name__ == "__main__":
    unittest.main()
