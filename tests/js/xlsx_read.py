# Reads XLSX files with openpyxl and prints, as JSON, every sheet's cells
# (row, column, value, whether the value is a number, its number format),
# its merged ranges, the cell where its frozen headings end and its
# columns' widths, for xlsx_test.mjs and numbers_test.mjs to check. A warning of openpyxl's fails the run.
# Usage: python3 xlsx_read.py FILE...
import json
import sys
import warnings

import openpyxl

warnings.simplefilter('error')

workbooks = {}
for path in sys.argv[1:]:
    book = openpyxl.load_workbook(path)
    sheets = {}
    for sheet in book.worksheets:
        cells = [[cell.row, cell.column, cell.value, isinstance(cell.value, (int, float)), cell.number_format]
                 for row in sheet.iter_rows() for cell in row if cell.value is not None]
        merges = [[r.min_row, r.min_col, r.max_row, r.max_col] for r in sheet.merged_cells.ranges]
        widths = {letter: dimension.width for letter, dimension in sheet.column_dimensions.items()}
        sheets[sheet.title] = {'cells': cells, 'merges': merges, 'freeze': sheet.freeze_panes, 'widths': widths}
    workbooks[path] = sheets
json.dump(workbooks, sys.stdout)
