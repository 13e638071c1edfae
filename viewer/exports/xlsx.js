// The view on show as a spreadsheet file (XLSX): a sheet with it as
// shown (its layout, values ticked and sort), its headings merged over the
// columns and rows they head, numbers as numbers and symbols as text, and
// a sheet with one row per cell of the view; each with the caption, units
// and notes on top. The few XML parts of the format are written here, row
// by row into a ZIP stream (zip-stream.js) that deflates them as they come,
// so that no sheet is ever one text, whatever its number of rows.

import { cellHeadingsOf, cellRecordsOf } from './csv.js';
import { ZipStream } from './zip-stream.js';
import { captionAndNotesOf, textLinesOf } from '../drawing/caption.js';
import { firstTextsOf, headLineCount, headLinesOf, rowLinesOf, textColumnOf } from '../drawing/cell-plan.js';

// The ZIP library, fflate's browser module, where the web build puts it
// beside the page.
export const ZIP_LIBRARY = new URL('../vendor/fflate/browser.js', import.meta.url).href;

// The file's media type.
export const XLSX_TYPE = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';

// What a sheet can hold.
const MAX_ROWS = 1048576;
const MAX_COLUMNS = 16384;

// A text for XML: markup escaped; characters that XML cannot carry, a CR
// (which XML reads as a line feed) and "_x" that would read like their
// escape written as the format's _xHHHH_ escapes.
export function xmlText(text) {
  if (!XML_SPECIAL.test(text)) return text;
  return text
    .replace(/_x(?=[0-9A-Fa-f]{4}_)/g, '_x005F_x')
    .replace(/[\x00-\x08\x0b-\x1f\ufffe\uffff]/g, (c) => `_x${c.charCodeAt(0).toString(16).toUpperCase().padStart(4, '0')}_`)
    .replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
}

// What xmlText changes: most texts hold none of it.
const XML_SPECIAL = /_x|[\x00-\x08\x0b-\x1f\ufffe\uffff&<>"]/;

// The column letters of column `index` (from 0): A, ..., Z, AA, ...
export function columnName(index) {
  let name = '';
  for (let n = index + 1; n > 0; n = Math.floor((n - 1) / 26)) name = String.fromCharCode(65 + ((n - 1) % 26)) + name;
  return name;
}

// Cell styles (xl/styles.xml): 0 plain, 1 a heading (bold), 2 a number
// shown with the table's decimals.
const STYLE_HEADING = 1;
const STYLE_NUMBER = 2;

// A sheet being written into `part` (a ZIP stream's): the columns' widths
// and the rows and columns of headings that stay in sight, set before the
// first row; then rows of cells, each written as it is put; the merged
// ranges, kept as numbers until the rows are done. `onRow()` is called for
// each row.
class SheetWriter {
  constructor(part, onRow) {
    this.part = part;
    this.onRow = onRow;
    this.started = false;
    this.merges = new Uint32Array(64);
    this.mergeCount = 0;
    this.widths = [];
    this.frozen = { rows: 0, columns: 0 };
    this.columnNames = [];
    this.lastTexts = [];
    this.lastEscaped = [];
  }

  // Columns [first, last] (from 0) `characters` wide.
  width(first, last, characters) {
    this.widths.push(`<col min="${first + 1}" max="${last + 1}" width="${characters + 2}" customWidth="1"/>`);
  }

  // Cells at row `row` (from 0), starting at column `first`: texts,
  // numbers, or {text, style}; null or '' for none. The row is one text,
  // built cell by cell.
  put(row, first, cells) {
    const number = String(row + 1);
    let xml = `<row r="${number}">`;
    for (let k = 0; k < cells.length; k++) {
      const cell = cells[k];
      if (cell === null || cell === '') continue;
      const ref = this.columnName(first + k) + number;
      if (typeof cell === 'number') {
        xml += `<c r="${ref}" s="${STYLE_NUMBER}"><v>${cell}</v></c>`;
      } else {
        const plain = typeof cell === 'string';
        const style = plain ? 0 : cell.style;
        xml += `<c r="${ref}" t="inlineStr"${style ? ` s="${style}"` : ''}><is><t xml:space="preserve">`
          + `${this.escaped(first + k, plain ? cell : cell.text)}</t></is></c>`;
      }
    }
    if (!this.started) this.start();
    this.part.write(`${xml}</row>`);
    this.onRow();
  }

  // xmlText(text) for a cell of column `column`, where the cell above it
  // most often holds the same text (a row's labels in the sheet of cells).
  escaped(column, text) {
    if (this.lastTexts[column] !== text) {
      this.lastTexts[column] = text;
      this.lastEscaped[column] = xmlText(text);
    }
    return this.lastEscaped[column];
  }

  // columnName(index), kept for the next rows.
  columnName(index) {
    while (this.columnNames.length <= index) this.columnNames.push(columnName(this.columnNames.length));
    return this.columnNames[index];
  }

  merge(row, column, rows, columns) {
    if (rows <= 1 && columns <= 1) return;
    if (this.mergeCount + 4 > this.merges.length) {
      const grown = new Uint32Array(this.merges.length * 2);
      grown.set(this.merges);
      this.merges = grown;
    }
    this.merges.set([row, column, rows, columns], this.mergeCount);
    this.mergeCount += 4;
  }

  // The sheet's start, up to its first row: the headings in sight and the
  // columns' widths.
  start() {
    this.started = true;
    const { rows, columns } = this.frozen;
    const pane = rows || columns
      ? `<pane${columns ? ` xSplit="${columns}"` : ''}${rows ? ` ySplit="${rows}"` : ''} topLeftCell="${columnName(columns)}${rows + 1}"`
        + ` activePane="${rows && columns ? 'bottomRight' : rows ? 'bottomLeft' : 'topRight'}" state="frozen"/>`
      : '';
    const cols = this.widths.length ? `<cols>${this.widths.join('')}</cols>` : '';
    this.part.write(`<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns="${MAIN_NS}">`
      + `<sheetViews><sheetView workbookViewId="0">${pane}</sheetView></sheetViews>${cols}<sheetData>`);
  }

  // The sheet's end: the merged ranges after the rows.
  end() {
    if (!this.started) this.start();
    this.part.write('</sheetData>');
    const count = this.mergeCount / 4;
    if (count > 0) {
      this.part.write(`<mergeCells count="${count}">`);
      for (let k = 0; k < this.mergeCount; k += 4) {
        const [row, column, rows, columns] = this.merges.subarray(k, k + 4);
        this.part.write(`<mergeCell ref="${columnName(column)}${row + 1}:${columnName(column + columns - 1)}${row + rows}"/>`);
      }
      this.part.write('</mergeCells>');
    }
    this.part.write('</worksheet>');
    this.part.end();
  }
}

const MAIN_NS = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main';
const REL_NS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const PACKAGE_REL_NS = 'http://schemas.openxmlformats.org/package/2006/relationships';

// The caption on top of a sheet: the title, units and last update, the
// notes; then an empty row. Returns the next row.
function putCaption(sheet, caption) {
  caption.forEach((text, k) => sheet.put(k, 0, [k === 0 ? { text, style: STYLE_HEADING } : text]));
  return caption.length + 1;
}

// A cell of the plan as the sheet holds it: a number as the number a page
// has, its exact value (the style shows the table's decimals); a symbol as
// its text, `textOf(cell)`, which a number leaves unread.
function valueCell(cell, textOf) {
  const number = cell.value;
  return Number.isNaN(number) ? textOf(cell) : number;
}

const shownText = (cell) => cell.text;
const exactText = (cell) => cell.exact;

// The widest of `texts`, in characters, between `least` and `most`.
function widthOf(texts, least, most) {
  let n = least;
  for (const text of texts) n = Math.max(n, text.length);
  return Math.min(n, most);
}

// As many cells as a column's width is measured on.
const SHEET_WIDTH_SAMPLE = 2000;

function tooBig(what) {
  return new Error(`The table is too big for a spreadsheet: ${what}.`);
}

// Throws the Error of tooBig where the sheet of the view as shown would
// not fit in a sheet.
function checkLayoutSheet(layout, caption) {
  const { rows, columns, corner } = layout;
  if (corner + columns.count > MAX_COLUMNS) throw tooBig(`${columns.count} columns in the layout on show`);
  if (caption.length + 1 + columns.variables.length + 1 + rows.count > MAX_ROWS) throw tooBig(`${rows.count} rows in the layout on show`);
}

// The sheet of the view as shown, into `part`: the cell plan's lines.
function layoutSheet(layout, caption, part, onRow) {
  const { rows, columns, corner } = layout;
  const sheet = new SheetWriter(part, onRow);
  // The headings stay in sight; each row variable's column as wide as its
  // values, the data columns as their headings and the first cells.
  const top = caption.length + 1;
  sheet.frozen = { rows: top + headLineCount(layout), columns: rows.variables.length };
  rows.variables.forEach((v, k) => sheet.width(k, k, widthOf([v.name, ...v.values], 6, 40)));
  const sample = firstTextsOf(layout, SHEET_WIDTH_SAMPLE);
  const innermost = columns.variables.length ? columns.variables[columns.variables.length - 1].values : [];
  sheet.width(corner, corner + columns.count - 1, widthOf([...innermost, ...sample], 8, 24));
  putCaption(sheet, caption);
  // Each value that heads several columns or rows merged over them.
  const width = corner + columns.count;
  const headingOf = (cell, line) => {
    if (cell.kind === 'heading') sheet.merge(top + line, cell.column, cell.rowspan, cell.colspan);
    return { text: cell.text, style: STYLE_HEADING };
  };
  for (const { line, headings, cells } of headLinesOf(layout)) {
    const texts = new Array(width).fill(null);
    for (const cell of [...headings, ...cells]) if (cell.kind !== 'blank') texts[textColumnOf(cell)] = headingOf(cell, line);
    sheet.put(top + line, 0, texts);
  }
  for (const { line, headings, cells } of rowLinesOf(layout)) {
    const texts = new Array(width).fill(null);
    for (const cell of headings) if (cell.kind !== 'blank') texts[cell.column] = headingOf(cell, line);
    for (const cell of cells) texts[cell.column] = valueCell(cell, shownText);
    sheet.put(top + line, 0, texts);
  }
  sheet.end();
}

// Throws the Error of tooBig where the sheet of one row per cell would not
// fit in a sheet.
function checkCellsSheet(layout, caption) {
  const count = layout.rows.count * layout.columns.count;
  if (caption.length + 2 + count > MAX_ROWS) throw tooBig(`${count} cells, one to a row`);
}

// The sheet of one row per cell of the view, into `part`: a column for
// each variable, then the value.
function cellsSheet(layout, caption, part, onRow) {
  const sheet = new SheetWriter(part, onRow);
  const names = cellHeadingsOf(layout);
  sheet.frozen = { rows: caption.length + 2, columns: 0 };
  const { columns } = layout;
  const variables = [...layout.rows.variables, ...columns.variables];
  variables.forEach((v, at) => sheet.width(at, at, widthOf([v.name, ...v.values], 6, 40)));
  layout.fixed.forEach((f, j) => sheet.width(variables.length + j, variables.length + j, widthOf([f.name, f.value], 6, 40)));
  sheet.width(names.length - 1, names.length - 1, 12);
  let row = putCaption(sheet, caption);
  sheet.put(row++, 0, names.map((text) => ({ text, style: STYLE_HEADING })));
  for (const { labels, cell } of cellRecordsOf(layout)) {
    labels.push(valueCell(cell, exactText));
    sheet.put(row++, 0, labels);
  }
  sheet.end();
}

// The lines on top of each sheet: title, the variables that show one value,
// units, last update, the table's note and each variable's.
function sheetCaptionOf(layout) {
  const { caption, notes } = textLinesOf(captionAndNotesOf(layout));
  return [...caption, ...notes];
}

function stylesXml(decimals) {
  const format = decimals > 0 ? `0.${'0'.repeat(decimals)}` : decimals === 0 ? '0' : 'General';
  return `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<styleSheet xmlns="${MAIN_NS}">`
    + `<numFmts count="1"><numFmt numFmtId="164" formatCode="${format}"/></numFmts>`
    + '<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/><name val="Calibri"/></font></fonts>'
    + '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>'
    + '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
    + '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
    + '<cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
    + '<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"><alignment vertical="top"/></xf>'
    + '<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>'
    // The default style that every cell style is based on.
    + '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>'
    + '</styleSheet>';
}

// The names of the workbook's sheets and the functions that write them.
/** @type {[string, (layout: any, caption: string[], part: any, onRow: () => void) => void][]} */
const SHEETS = [['Table', layoutSheet], ['Cells', cellsSheet]];

// The parts of the workbook but its sheets, by name.
function workbookParts(table, sheets) {
  const xml = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
  const sheetType = 'application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml';
  return [
    ['[Content_Types].xml', `${xml}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">`
      + '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
      + '<Default Extension="xml" ContentType="application/xml"/>'
      + '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
      + '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
      + sheets.map((_, k) => `<Override PartName="/xl/worksheets/sheet${k + 1}.xml" ContentType="${sheetType}"/>`).join('')
      + '</Types>'],
    ['_rels/.rels', `${xml}<Relationships xmlns="${PACKAGE_REL_NS}">`
      + `<Relationship Id="rId1" Type="${REL_NS}/officeDocument" Target="xl/workbook.xml"/></Relationships>`],
    ['xl/workbook.xml', `${xml}<workbook xmlns="${MAIN_NS}" xmlns:r="${REL_NS}"><bookViews><workbookView/></bookViews><sheets>`
      + sheets.map(([name], k) => `<sheet name="${name}" sheetId="${k + 1}" r:id="rId${k + 1}"/>`).join('')
      + '</sheets></workbook>'],
    ['xl/_rels/workbook.xml.rels', `${xml}<Relationships xmlns="${PACKAGE_REL_NS}">`
      + sheets.map((_, k) => `<Relationship Id="rId${k + 1}" Type="${REL_NS}/worksheet" Target="worksheets/sheet${k + 1}.xml"/>`).join('')
      + `<Relationship Id="rId${sheets.length + 1}" Type="${REL_NS}/styles" Target="styles.xml"/></Relationships>`],
    ['xl/styles.xml', stylesXml(table.decimals)],
  ];
}

// How many rows go by between two reports of the progress.
const PROGRESS_ROWS = 4096;

// Writes the XLSX file of the view on show (`layout`, view.js's arrange)
// into `zip` (a ZipStream) and ends it, calling `onProgress(share)` as the
// sheets' rows are written (share from 0 to 1). Throws an Error that says
// so, before writing anything, for a view that no sheet can hold.
/** @param {(share: number) => void} [onProgress] */
export function writeWorkbook(layout, zip, onProgress = () => {}) {
  const caption = sheetCaptionOf(layout);
  checkLayoutSheet(layout, caption);
  checkCellsSheet(layout, caption);
  for (const [name, text] of workbookParts(layout.table, SHEETS)) {
    const part = zip.part(name);
    part.write(text);
    part.end();
  }
  // The rows of both sheets, give or take their captions and headings.
  const total = layout.rows.count * (1 + layout.columns.count);
  let written = 0;
  const onRow = () => {
    if (++written % PROGRESS_ROWS === 0) onProgress(Math.min(1, written / total));
  };
  SHEETS.forEach(([, write], k) => write(layout, caption, zip.part(`xl/worksheets/sheet${k + 1}.xml`), onRow));
  zip.end();
}

// The XLSX file of the view on show (`layout`, view.js's arrange), as the
// pieces of a Blob, written with `fflate` (the module's exports) at once:
// for Node.js and a page without Workers. Throws as writeWorkbook does.
export function xlsxPartsOf(layout, fflate) {
  const pieces = [];
  writeWorkbook(layout, new ZipStream(fflate, (bytes) => pieces.push(bytes)));
  return pieces;
}
