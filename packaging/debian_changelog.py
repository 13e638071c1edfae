#!/usr/bin/env python3
"""Writes CHANGELOG.md as the changelog of a Debian package.

    debian_changelog.py --source DIR --version VERSION --maintainer WHO CHANGELOG.md OUTPUT.gz

A package whose version has no Debian revision is a native one: its
/usr/share/doc/NAME/changelog.gz is read as a Debian changelog, entry by
entry. Each `## VERSION (YYYY-MM-DD)` section becomes the entry of that
version, dated that day; `## Unreleased` the entry of the package's own
VERSION, distribution UNRELEASED, dated at the source's time (that of
packaging/reproducible.py). Each item and paragraph is wrapped again to fit
78 columns below its bullet. OUTPUT.gz, gzipped as reproducible.py gzips,
is written only when its bytes change.
"""

import argparse
import os
import re
import textwrap
import time

from reproducible import gzipped, source_time

PACKAGE = "quorjet"
WIDTH = 78
RELEASED = re.compile(r"## (\S+) \((\d{4})-(\d{2})-(\d{2})\)$")


def sections(markdown):
    """(heading, the blocks below it): each block one item or paragraph, or
    None where the text had an empty line."""
    found = []
    block = None
    for line in markdown.splitlines():
        if line.startswith("## "):
            found.append((line, []))
            block = None
        elif not found or line.startswith("# "):
            continue
        elif not line.strip():
            block = None
            if found[-1][1] and found[-1][1][-1] is not None:
                found[-1][1].append(None)
        elif line.startswith("- ") or block is None:
            block = [line]
            found[-1][1].append(block)
        else:
            block.append(line)
    return found


def changes(blocks):
    lines = []
    for block in blocks:
        if block is None:
            lines.append("")
            continue
        text = " ".join(line.strip() for line in block)
        first, rest = ("  ", "  ")
        if text.startswith("- "):
            text, first, rest = text[2:], "  * ", "    "
        lines += textwrap.wrap(text, WIDTH, initial_indent=first, subsequent_indent=rest,
                               break_long_words=False, break_on_hyphens=False)
    while lines and not lines[-1]:
        lines.pop()
    return lines


def entries(markdown, version, maintainer, now):
    out = []
    for heading, blocks in sections(markdown):
        released = RELEASED.match(heading)
        if released:
            number, year, month, day = released.groups()
            when, distribution = time.strptime(f"{year}-{month}-{day}", "%Y-%m-%d"), "unstable"
        elif heading == "## Unreleased":
            number, when, distribution = version, time.gmtime(now), "UNRELEASED"
        else:
            raise SystemExit(f"not a version's heading: {heading}")
        # Python leaves the names of days and months in the C locale.
        date = time.strftime("%a, %d %b %Y %H:%M:%S +0000", when)
        out += [f"{PACKAGE} ({number}) {distribution}; urgency=medium", ""]
        out += changes(blocks)
        out += ["", f" -- {maintainer}  {date}", ""]
    return "\n".join(out[:-1]) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--maintainer", required=True)
    parser.add_argument("changelog")
    parser.add_argument("output")
    arguments = parser.parse_args()
    with open(arguments.changelog, encoding="utf-8") as file:
        text = entries(file.read(), arguments.version, arguments.maintainer, source_time(arguments.source))
    data = gzipped(text.encode())
    if os.path.exists(arguments.output):
        with open(arguments.output, "rb") as file:
            if file.read() == data:
                return
    with open(arguments.output + ".new", "wb") as file:
        file.write(data)
    os.replace(arguments.output + ".new", arguments.output)


if __name__ == "__main__":
    main()
