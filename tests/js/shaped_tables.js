// Table files made here, shaped to probe what the exports must carry over:
// every way a number is written, symbols, CODES that can and cannot name
// categories, notes on the table and on variables, one variable and many,
// and a table with hundreds of values.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const table = (...lines) => Buffer.from(`${lines.join('\r\n')}\r\n`, 'latin1');
const quoted = (items) => items.map((item) => `"${item}"`).join(',');

function shapedTables() {
  const years = Array.from({ length: 12 }, (_, k) => String(2013 + k));
  const regions = Array.from({ length: 300 }, (_, k) => `Region ${k + 1} «${String.fromCharCode(0xc0 + (k % 60))}»`);
  return {
    'numbers.qb': table(
      'TITLE="Numbers as tables write them";',
      'STUB="form";',
      'HEADING="case";',
      `VALUES("form")=${quoted(['plain', 'signed', 'exponent', 'octal-looking'])};`,
      `VALUES("case")=${quoted(['a', 'b', 'c'])};`,
      'DATA=',
      '1 2.50 -3',
      '+4 -0.0 .5',
      '1.0E3 2e-2 -1.5E+2',
      '007 08 019;',
    ),
    'symbols.qb': table(
      'TITLE="Symbols for what is missing";',
      'UNITS="persons";',
      'LAST-UPDATE="20260315";',
      'DECIMALS=2;',
      'NOTE="Symbol .. means not available, - means nil.";',
      'STUB="region";',
      'HEADING="sex";',
      `VALUES("region")=${quoted(['North', 'South', 'East'])};`,
      `VALUES("sex")=${quoted(['men', 'women'])};`,
      'CODES("region")="N","S","E";',
      'NOTE("sex")="Sex as registered.";',
      'DOMAIN("region")="regions2026";',
      'DATA=',
      '".." 1.234',
      '"-" "..."',
      '5 ".";',
    ),
    'codes.qb': table(
      'TITLE="CODES that name categories, and CODES that cannot";',
      'STUB="unique","repeated";',
      'HEADING="short";',
      `VALUES("unique")=${quoted(['one', 'two'])};`,
      `VALUES("repeated")=${quoted(['x', 'y', 'z'])};`,
      `VALUES("short")=${quoted(['p', 'q'])};`,
      'CODES("unique")="01","02";',
      'CODES("repeated")="A","A","B";',
      'CODES("short")="only";',
      'MYKEY="kept";',
      'DATA=',
      '1 2 3 4 5 6',
      '7 8 9 10 11 12;',
    ),
    'one_variable.qb': table('TITLE="One variable";', 'HEADING="year";', `VALUES("year")=${quoted(years)};`,
      'DATA=', `${years.map((_, k) => k * 10).join(' ')};`),
    'wide.qb': table(
      'TITLE="Three hundred regions by year";',
      'LAST-UPDATE="20261201 09:00";',
      'STUB="region";',
      'HEADING="year";',
      `VALUES("region")=${quoted(regions)};`,
      `VALUES("year")=${quoted(years)};`,
      'DATA=',
      ...regions.map((_, r) => years.map((__, y) => ((r * 7 + y * 3) % 11 === 0 ? '".."' : String(r * 100 + y))).join(' ')),
      ';',
    ),
  };
}

// Writes `tables` ({name: bytes}) into a new temporary folder. Returns
// the folder and the paths of the files.
function writeTables(tables) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quorjet-shaped-'));
  const paths = Object.entries(tables).map(([name, bytes]) => {
    fs.writeFileSync(path.join(folder, name), bytes);
    return path.join(folder, name);
  });
  return { folder, paths };
}

module.exports = { shapedTables, writeTables };
