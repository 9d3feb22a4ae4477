#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes CHANGELOG.md as a Debian changelog, the form dpkg-parsechangelog and lintian read in
usr/share/doc/<package>/changelog.gz of a native package.

CHANGELOG.md: a release is a heading "## VERSION (YYYY-MM-DD)" followed by items "- text",
continued on lines indented by blanks; anything before the first release is its preface.
The newest release must be the version being built, so that a version bump without its
changelog entry fails the build.
Usage: debian_changelog.py CHANGELOG.md PACKAGE VERSION "NAME <MAIL>" OUTPUT
"""
import datetime
import re
import sys
import textwrap

RELEASE = re.compile(r"^## (\S+) \((\d{4}-\d{2}-\d{2})\)\s*$")


def releases(lines, source):
    """[(version, date, [item text])], in file order."""
    out = []
    for number, line in enumerate(lines, 1):
        line = line.rstrip()
        where = f"{source}:{number}"
        m = RELEASE.match(line)
        if m:
            out.append((m.group(1), datetime.date.fromisoformat(m.group(2)), []))
        elif not out or not line:
            continue
        elif line.startswith("- "):
            out[-1][2].append(line[2:].strip())
        elif line.startswith("  ") and out[-1][2]:
            out[-1][2][-1] += " " + line.strip()
        else:
            sys.exit(f"{where}: neither a release heading, an item nor its continuation")
    return out


def main(argv):
    if len(argv) != 6:
        sys.exit(__doc__)
    source, package, version, maintainer, output = argv[1:]
    with open(source, encoding="utf-8") as f:
        entries = releases(f.read().splitlines(), source)
    if not entries:
        sys.exit(f"{source}: no release")
    if entries[0][0] != version:
        sys.exit(f"{source}: the newest release is {entries[0][0]}, the project version is "
                 f"{version}")
    text = []
    for release, date, items in entries:
        if not items:
            sys.exit(f"{source}: release {release} lists no change")
        text.append(f"{package} ({release}) unstable; urgency=medium\n\n")
        for item in items:
            plain = item.replace("`", "")
            text.append(textwrap.fill(plain, width=78, initial_indent="  * ",
                                      subsequent_indent="    ", break_long_words=False,
                                      break_on_hyphens=False) + "\n")
        stamp = datetime.datetime.combine(date, datetime.time(12, 0))
        text.append(f"\n -- {maintainer}  {stamp.strftime('%a, %d %b %Y %H:%M:%S')} +0000\n\n")
    with open(output, "w", encoding="utf-8") as f:
        f.write("".join(text).rstrip("\n") + "\n")


if __name__ == "__main__":
    main(sys.argv)
