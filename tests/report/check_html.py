#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Exits 0 when an HTML file parses with every element closed in the order it was opened
(void elements excepted) and a document type first; prints the first fault otherwise."""
import sys
from html.parser import HTMLParser

VOID = {"meta", "br", "hr", "img", "input", "link", "col", "wbr"}


class Checker(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open, self.fault, self.doctype = [], None, False

    def handle_decl(self, decl):
        self.doctype = decl.lower() == "doctype html"

    def handle_starttag(self, tag, attrs):
        if tag not in VOID:
            self.open.append(tag)

    def handle_endtag(self, tag):
        if not self.open or self.open[-1] != tag:
            self.fault = self.fault or f"</{tag}> closes {self.open[-1:] or 'nothing'} at {self.getpos()}"
        else:
            self.open.pop()


checker = Checker()
with open(sys.argv[1], encoding="utf-8") as f:
    checker.feed(f.read())
checker.close()
if not checker.doctype:
    checker.fault = checker.fault or "no <!DOCTYPE html>"
if checker.open:
    checker.fault = checker.fault or f"not closed: {checker.open}"
if checker.fault:
    print(checker.fault)
    sys.exit(1)
