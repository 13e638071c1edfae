// The table of numbers in every form that tables write, through the
// converter, the screen and every export: each cell must be one value
// everywhere, the one a page that loads the script has.

export const NUMBERS_TABLE = [
  'TITLE="Numbers every export reads alike";', 'UNITS="km";', 'DECIMALS=1;', 'STUB="form";',
  'VALUES("form")="plain","legacy octal","hexadecimal","separated","nil","escaped","- of which","=1+2","\\101\\u{42}";',
  'DATA=', '0.25 017 0x1F 1_000 "-"', '"\\u{41}\\101\\x41" 2.25 -0 1.10;',
];

// Cell by cell: the page's value, the screen's text, the unrounded CSV's.
export const NUMBER_CELLS = [
  [0.25, '0.3', '0.25'], [15, '15.0', '15'], [31, '31.0', '31'], [1000, '1000.0', '1000'], ['-', '-', '-'],
  ['AAA', 'AAA', 'AAA'], [2.25, '2.3', '2.25'], [-0, '0.0', '-0'], [1.1, '1.1', '1.10'],
];

// The bytes of the table file, or of the same table with `data` as its
// DATA list (one that ends with its `;`).
export const numbersFile = (data = NUMBERS_TABLE.slice(-2).join('\r\n')) => Buffer.from(
  `${[...NUMBERS_TABLE.slice(0, -3), 'DATA=', data].join('\r\n')}\r\n`, 'latin1');
