# Reads XLSX files with openpyxl and prints, as JSON, every sheet's cells
# (row, column, value, and whether the value is a number) and its merged
# ranges, for xlsx_test.js to check.
# Usage: python3 xlsx_read.py FILE...
import json
import sys

import openpyxl

workbooks = {}
for path in sys.argv[1:]:
    book = openpyxl.load_workbook(path)
    sheets = {}
    for sheet in book.worksheets:
        cells = [[cell.row, cell.column, cell.value, isinstance(cell.value, (int, float))]
                 for row in sheet.iter_rows() for cell in row if cell.value is not None]
        merges = [[r.min_row, r.min_col, r.max_row, r.max_col] for r in sheet.merged_cells.ranges]
        sheets[sheet.title] = {'cells': cells, 'merges': merges}
    workbooks[path] = sheets
json.dump(workbooks, sys.stdout)
