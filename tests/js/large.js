// A table file of 250,000 cells, for the viewer's test and its benchmark:
// 2 × 5 × 25,000 values, so that every layout has runs of headings longer
// than browsers let one cell span (1000 columns, 65,534 rows). Each cell
// holds its own index.
'use strict';

const VARIABLES = [
  { name: 'part', values: ['first half', 'second half'] },
  { name: 'group', values: ['g1', 'g2', 'g3', 'g4', 'g5'] },
  { name: 'item', values: Array.from({ length: 25000 }, (_, i) => `i${i + 1}`) },
];
const CELLS = VARIABLES.reduce((n, v) => n * v.values.length, 1);

// The table file's bytes.
function largeTable() {
  const list = (values) => values.map((v) => `"${v}"`).join(',');
  const lines = [
    'DECIMALS=0;',
    'TITLE="A quarter of a million cells";',
    `STUB=${list(VARIABLES.slice(0, 2).map((v) => v.name))};`,
    `HEADING=${list([VARIABLES[2].name])};`,
    ...VARIABLES.map((v) => `VALUES("${v.name}")=${list(v.values)};`),
    'DATA=',
  ];
  const data = [];
  for (let i = 0; i < CELLS; i += 10) {
    data.push(Array.from({ length: Math.min(10, CELLS - i) }, (_, k) => i + k).join(' '));
  }
  data[data.length - 1] += ';';
  return Buffer.from([...lines, ...data, ''].join('\r\n'), 'latin1');
}

module.exports = { CELLS, VARIABLES, largeTable };
