// The view on show as a spreadsheet file (XLSX): a sheet with it as
// shown (its layout, values ticked and sort), its headings merged over the
// columns and rows they head, numbers as numbers and symbols as text, and
// a sheet with one row per cell of the view; each with the caption, units
// and notes on top. The few XML parts of the
// format are written here and packed by a small ZIP writer (entries
// stored, not compressed), so that the site needs no library for it.

import { cellHeadingsOf, cellRecordsOf } from './csv.js';
import { captionAndNotesOf, textLinesOf } from '../drawing/caption.js';
import { firstTextsOf, headLineCount, headLinesOf, rowLinesOf, textColumnOf } from '../drawing/cell-plan.js';

// What a sheet can hold.
const MAX_ROWS = 1048576;
const MAX_COLUMNS = 16384;

// A text for XML: markup escaped; characters that XML cannot carry, a CR
// (which XML reads as a line feed) and "_x" that would read like their
// escape written as the format's _xHHHH_ escapes.
export function xmlText(text) {
  return text
    .replace(/_x(?=[0-9A-Fa-f]{4}_)/g, '_x005F_x')
    .replace(/[\x00-\x08\x0b-\x1f\ufffe\uffff]/g, (c) => `_x${c.charCodeAt(0).toString(16).toUpperCase().padStart(4, '0')}_`)
    .replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
}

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

// A sheet being written: rows of cells, the merged ranges, the columns'
// widths, and the rows and columns of headings that stay in sight.
class SheetWriter {
  constructor() {
    this.rows = [];
    this.merges = [];
    this.widths = [];
    this.frozen = { rows: 0, columns: 0 };
  }

  // Columns [first, last] (from 0) `characters` wide.
  width(first, last, characters) {
    this.widths.push(`<col min="${first + 1}" max="${last + 1}" width="${characters + 2}" customWidth="1"/>`);
  }

  // Cells at row `row` (from 0), starting at column `first`: texts,
  // numbers, or {text, style}.
  put(row, first, cells) {
    const parts = cells.map((cell, k) => {
      const ref = `${columnName(first + k)}${row + 1}`;
      if (cell === null || cell === '') return '';
      if (typeof cell === 'number') return `<c r="${ref}" s="${STYLE_NUMBER}"><v>${cell}</v></c>`;
      const { text, style } = typeof cell === 'object' ? cell : { text: cell, style: 0 };
      return `<c r="${ref}" t="inlineStr"${style ? ` s="${style}"` : ''}><is><t xml:space="preserve">${xmlText(text)}</t></is></c>`;
    });
    this.rows.push(`<row r="${row + 1}">${parts.join('')}</row>`);
  }

  merge(row, column, rows, columns) {
    if (rows > 1 || columns > 1) {
      this.merges.push(`${columnName(column)}${row + 1}:${columnName(column + columns - 1)}${row + rows}`);
    }
  }

  xml() {
    const merges = this.merges.length
      ? `<mergeCells count="${this.merges.length}">${this.merges.map((ref) => `<mergeCell ref="${ref}"/>`).join('')}</mergeCells>`
      : '';
    const { rows, columns } = this.frozen;
    const pane = rows || columns
      ? `<pane${columns ? ` xSplit="${columns}"` : ''}${rows ? ` ySplit="${rows}"` : ''} topLeftCell="${columnName(columns)}${rows + 1}"`
        + ` activePane="${rows && columns ? 'bottomRight' : rows ? 'bottomLeft' : 'topRight'}" state="frozen"/>`
      : '';
    const cols = this.widths.length ? `<cols>${this.widths.join('')}</cols>` : '';
    return `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns="${MAIN_NS}">`
      + `<sheetViews><sheetView workbookViewId="0">${pane}</sheetView></sheetViews>${cols}`
      + `<sheetData>${this.rows.join('')}</sheetData>${merges}</worksheet>`;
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

// A cell as the sheet holds it: a number as the number a page has, its
// exact value (the style shows the table's decimals); a symbol as text.
function valueCell(number, text) {
  return Number.isNaN(number) ? text : number;
}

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

// The sheet of the view as shown.
function layoutSheet(layout, caption) {
  const { rows, columns, corner } = layout;
  if (corner + columns.count > MAX_COLUMNS) throw tooBig(`${columns.count} columns in the layout on show`);
  if (caption.length + 1 + columns.variables.length + 1 + rows.count > MAX_ROWS) throw tooBig(`${rows.count} rows in the layout on show`);
  const sheet = new SheetWriter();
  const top = putCaption(sheet, caption);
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
    for (const cell of cells) texts[cell.column] = valueCell(cell.value, cell.text);
    sheet.put(top + line, 0, texts);
  }
  const firstDataRow = top + headLineCount(layout);
  // The headings stay in sight; each row variable's column as wide as its
  // values, the data columns as their headings and the first cells.
  sheet.frozen = { rows: firstDataRow, columns: rows.variables.length };
  rows.variables.forEach((v, k) => sheet.width(k, k, widthOf([v.name, ...v.values], 6, 40)));
  const sample = firstTextsOf(layout, SHEET_WIDTH_SAMPLE);
  const headings = columns.variables.length ? columns.variables[columns.variables.length - 1].values : [];
  sheet.width(corner, corner + columns.count - 1, widthOf([...headings, ...sample], 8, 24));
  return sheet.xml();
}

// The sheet of one row per cell of the view: a column for each variable,
// then the value.
function cellsSheet(layout, caption) {
  const count = layout.rows.count * layout.columns.count;
  if (caption.length + 2 + count > MAX_ROWS) throw tooBig(`${count} cells, one to a row`);
  const sheet = new SheetWriter();
  let row = putCaption(sheet, caption);
  const names = cellHeadingsOf(layout);
  sheet.put(row++, 0, names.map((text) => ({ text, style: STYLE_HEADING })));
  sheet.frozen = { rows: row, columns: 0 };
  for (const { labels, cell } of cellRecordsOf(layout)) sheet.put(row++, 0, [...labels, valueCell(cell.value, cell.exact)]);
  const { columns } = layout;
  const variables = [...layout.rows.variables, ...columns.variables];
  variables.forEach((v, at) => sheet.width(at, at, widthOf([v.name, ...v.values], 6, 40)));
  layout.fixed.forEach((f, j) => sheet.width(variables.length + j, variables.length + j, widthOf([f.name, f.value], 6, 40)));
  sheet.width(names.length - 1, names.length - 1, 12);
  return sheet.xml();
}

// The lines on top of each sheet: title, the variables cut to one value,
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

// The parts of the workbook of `layout` (view.js's arrange), by name.
function workbookParts(layout) {
  const { table } = layout;
  const caption = sheetCaptionOf(layout);
  const sheets = [['Table', layoutSheet(layout, caption)], ['Cells', cellsSheet(layout, caption)]];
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
    ...sheets.map(([, sheetXml], k) => [`xl/worksheets/sheet${k + 1}.xml`, sheetXml]),
  ];
}

const CRC_TABLE = (() => {
  const crcs = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crcs[n] = c >>> 0;
  }
  return crcs;
})();

export function crc32(bytes) {
  let crc = 0xffffffff;
  for (let k = 0; k < bytes.length; k++) crc = CRC_TABLE[(crc ^ bytes[k]) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

// A ZIP archive of `files` ([name, text]), each stored as UTF-8, as the
// pieces of a Blob. Archives past 4 GiB would need ZIP64: a sheet holds
// far less.
function zipParts(files) {
  const encoder = new TextEncoder();
  const parts = [];
  const directory = [];
  let offset = 0;
  for (const [name, text] of files) {
    const nameBytes = encoder.encode(name);
    const data = encoder.encode(text);
    const crc = crc32(data);
    // Version 2.0, no flags, stored, no time, the CRC and sizes.
    const fields = (view, at) => {
      view.setUint16(at, 20, true);
      view.setUint16(at + 2, 0x0800, true);
      view.setUint16(at + 4, 0, true);
      view.setUint32(at + 6, 0x00210000, true);
      view.setUint32(at + 10, crc, true);
      view.setUint32(at + 14, data.length, true);
      view.setUint32(at + 18, data.length, true);
      view.setUint16(at + 22, nameBytes.length, true);
    };
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034b50, true);
    fields(local, 4);
    parts.push(local, nameBytes, data);
    const central = new DataView(new ArrayBuffer(46));
    central.setUint32(0, 0x02014b50, true);
    central.setUint16(4, 20, true);
    fields(central, 6);
    central.setUint32(42, offset, true);
    directory.push(central, nameBytes);
    offset += 30 + nameBytes.length + data.length;
  }
  const size = directory.reduce((n, part) => n + part.byteLength, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, files.length, true);
  end.setUint16(10, files.length, true);
  end.setUint32(12, size, true);
  end.setUint32(16, offset, true);
  return [...parts, ...directory, end];
}

// The XLSX file of the view on show (`layout`, view.js's arrange), as the
// pieces of a Blob. Throws an
// Error that says so for a table that no sheet can hold.
export function xlsxPartsOf(layout) {
  return zipParts(workbookParts(layout));
}
