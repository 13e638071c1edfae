// The numbers table's XLSX export opened by LibreOffice (Debian's
// libreoffice-calc-nogui), headless, and saved by it as CSV, every sheet,
// twice: with each cell's value, which must be the value a page that loads
// the script has, and with each cell as the sheet shows it, which must be
// the viewer's screen. Text cells are quoted, so that a number that became
// text shows.
// Usage: node libreoffice_test.mjs <built quorjet> [<soffice>]

import assert from 'node:assert/strict';
import childProcess from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { convertTables } from './convert.js';
import { NUMBER_CELLS, numbersFile } from './numbers_table.mjs';
import { tableOfScript } from './node_table.mjs';
import { arrange, defaultView } from '../../viewer/model/view.js';
import { xlsxPartsOf } from '../../viewer/exports/xlsx.js';
import { fflate } from './fflate.mjs';

const [quorjet, soffice] = process.argv.slice(2);
if (!soffice) {
  console.log('SKIPPED: soffice was not found on PATH (Debian: libreoffice-calc-nogui)');
  process.exit(77);
}

// LibreOffice's CSV filter: comma, double quotes, UTF-8, text cells quoted,
// cells as shown or not, every sheet to a file of its own.
const csvFilter = (asShown) => `csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true,${asShown},false,false,-1`;

// The lines of a CSV file that LibreOffice wrote, each a list of fields,
// {text, quoted}.
function csvRows(file) {
  return fs.readFileSync(file, 'utf8').split(/\r?\n/).filter((line) => line !== '').map((line) => {
    const fields = [];
    const field = /"((?:[^"]|"")*)"|([^,]*)/y;
    for (let at = 0; at <= line.length;) {
      field.lastIndex = at;
      const [whole, quoted, bare] = field.exec(line);
      fields.push(quoted === undefined ? { text: bare, quoted: false } : { text: quoted.replaceAll('""', '"'), quoted: true });
      at += whole.length + 1;
    }
    return fields;
  });
}

test('LibreOffice reads the numbers table\'s XLSX cell for cell as the page has it and shows it as the screen does', () => {
  const made = fs.mkdtempSync(path.join(os.tmpdir(), 'quorjet-libreoffice-'));
  fs.writeFileSync(path.join(made, 'numbers.qb'), numbersFile());
  const folder = convertTables(quorjet, [path.join(made, 'numbers.qb')]);
  try {
    const table = tableOfScript(path.join(folder, 'numbers.qb.js'));
    const file = path.join(made, 'numbers.xlsx');
    fs.writeFileSync(file, Buffer.concat(xlsxPartsOf(arrange(table, defaultView(table, 1)), fflate)));
    const sheets = (asShown) => {
      const out = path.join(made, `csv-${asShown}`);
      // A profile of its own, so that no one's settings or running office come into it.
      const run = childProcess.spawnSync(soffice, [`-env:UserInstallation=${pathToFileURL(path.join(made, 'profile'))}`,
        '--headless', '--convert-to', csvFilter(asShown), '--outdir', out, file], { encoding: 'utf8', timeout: 180000 });
      assert.equal(run.status, 0, `${soffice}: ${run.error ?? ''}${run.stdout}${run.stderr}`);
      return ['Table', 'Cells'].map((sheet) => csvRows(path.join(out, `numbers-${sheet}.csv`)));
    };
    // Rows 1-2 the caption, a blank, the headings: then a cell a row, its
    // value in the second column.
    for (const [k, rows] of sheets(false).entries()) {
      assert.deepEqual(rows.slice(0, 2).map(([caption]) => caption.text), ['Numbers every export reads alike', 'Units: km']);
      assert.deepEqual(rows.slice(4).map(([, { text, quoted }]) => (quoted ? text : Number(text))),
        NUMBER_CELLS.map(([value]) => (typeof value === 'number' ? value + 0 : value)), `sheet ${k + 1}: the values`);
    }
    for (const [k, rows] of sheets(true).entries()) {
      assert.deepEqual(rows.slice(4).map(([, { text }]) => text), NUMBER_CELLS.map(([, screen]) => screen), `sheet ${k + 1}: as shown`);
    }
  } finally {
    fs.rmSync(made, { recursive: true, force: true });
    fs.rmSync(folder, { recursive: true, force: true });
  }
});
