# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints what a workbook holds, one fact a line, tab-separated, for the export test:
  sheets  NAME...
  merged  SHEET  RANGE...          (sorted)
  cell    SHEET  COORD  VALUE  BOLD(0/1)  HORIZONTAL  NUMBER_FORMAT  (not the covered cells
          of a merged range)
  width   SHEET  COLUMN  WIDTH     (only columns with a width of their own)
Values are written with backslash, tab and line breaks escaped."""
import sys

import openpyxl
from openpyxl.cell.cell import MergedCell


def escaped(value):
    text = "" if value is None else str(value)
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


book = openpyxl.load_workbook(sys.argv[1])
print("sheets\t" + "\t".join(book.sheetnames))
for sheet in book.worksheets:
    ranges = sorted(str(r) for r in sheet.merged_cells.ranges)
    print("merged\t" + sheet.title + "".join("\t" + r for r in ranges))
    for row in sheet.iter_rows():
        for cell in row:
            if isinstance(cell, MergedCell) or (cell.value is None and not cell.has_style):
                continue
            print("\t".join(["cell", sheet.title, cell.coordinate, escaped(cell.value),
                             "1" if cell.font.b else "0",
                             cell.alignment.horizontal or "general", cell.number_format]))
    for letter, dim in sorted(sheet.column_dimensions.items()):
        if dim.customWidth:
            print("\t".join(["width", sheet.title, letter, repr(dim.width)]))
