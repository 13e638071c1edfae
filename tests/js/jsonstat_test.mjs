// The JSON-stat export of every example and of tables made here, read back
// with a JSON-stat library (jsonstat-toolkit) and held against what the
// script gives a page that loads it: every dimension, category and value.
// Usage: node jsonstat_test.mjs <built quorjet>

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, test } from 'node:test';

import { library } from './installed.js';
import { convertTables, exampleTables } from './convert.js';
import { shapedTables, writeTables } from './shaped_tables.js';
import { tableOfScript, runScript } from './node_table.mjs';
import { jsonStatOf, jsonStatPartsOf, isoDateOf } from '../../viewer/exports/jsonstat.js';
import { readNumberItem } from '../../viewer/model/numbers.js';
import { viewOfQuery } from '../../viewer/model/view.js';

const JSONstat = library('jsonstat-toolkit');

const shaped = writeTables(shapedTables());
const tables = [...exampleTables(), ...shaped.paths];
const folder = convertTables(process.argv[2], tables);
after(() => {
  fs.rmSync(folder, { recursive: true, force: true });
  fs.rmSync(shaped.folder, { recursive: true, force: true });
});

// The export of `table` as a file holds it, parsed back.
const exported = (table, view) => JSON.parse(jsonStatPartsOf(jsonStatOf(table, view)).join(''));

// What a page sees of DATA item `item` as JSON-stat carries it.
function expectedCell(item) {
  if (item === undefined) return { value: null, status: null };
  if (typeof item === 'string') return { value: null, status: item };
  return { value: Object.is(item, -0) ? 0 : item, status: null };
}

for (const file of tables) {
  const script = `${path.basename(file)}.js`;
  test(`${script}: the JSON-stat export reads back as the table`, () => {
    const page = runScript(path.join(folder, script));
    const table = tableOfScript(path.join(folder, script));
    const dataset = JSONstat(exported(table)).Dataset(0);
    assert.equal(dataset.class, 'dataset');
    assert.equal(dataset.label, page.TITLE ?? script);
    const vars = Array.from({ length: page.NVAR }, (_, v) => page.VAR[v]);
    // The units and decimals on a metric dimension of one value, after the
    // variables, where the table has either.
    const decimals = /^\d{1,2}$/.test(String(page.DECIMALS)) ? Number(page.DECIMALS) : undefined;
    const metric = page.UNITS || decimals !== undefined;
    assert.deepEqual(dataset.id, [...vars.map((v) => v.NAME), ...(metric ? ['measure'] : [])]);
    assert.deepEqual(dataset.size, [...vars.map((v) => v.VALUES.length), ...(metric ? [1] : [])]);
    if (metric) {
      const [measure] = dataset.Dimension({ role: 'metric' });
      assert.equal(measure.length, 1);
      assert.equal(measure.Category(0).label, page.UNITS || 'Value');
      assert.deepEqual(measure.Category(0).unit, { ...(page.UNITS ? { label: page.UNITS } : {}), ...(decimals !== undefined ? { decimals } : {}) });
    } else {
      assert.equal(dataset.role?.metric ?? null, null);
    }
    vars.forEach((v, d) => {
      const dimension = dataset.Dimension(d);
      assert.equal(dimension.label, v.NAME);
      const codes = Array.isArray(v.CODES) && v.CODES.length === v.VALUES.length && new Set(v.CODES).size === v.CODES.length
        ? v.CODES : null;
      assert.deepEqual(dimension.id, Array.from(v.VALUES, (_, p) => (codes ? codes[p] : String(p))), v.NAME);
      v.VALUES.forEach((label, p) => assert.equal(dimension.Category(p).label, label, `${v.NAME} ${p}`));
      assert.deepEqual(dimension.note ?? null, v.NOTE ? [v.NOTE] : null);
    });
    assert.equal(dataset.n, page.DATA.length);
    for (let k = 0; k < page.DATA.length; k++) {
      const { value, status } = dataset.Data(k);
      assert.deepEqual({ value, status }, expectedCell(page.DATA[k]), `cell ${k}`);
    }
    assert.deepEqual(dataset.note ?? null, page.NOTE ? [page.NOTE] : null);
    assert.equal(dataset.extension?.UNITS, page.UNITS);
    assert.equal(dataset.extension?.LAST_UPDATE, page.LAST_UPDATE);
    assert.equal(dataset.updated ?? null, page.LAST_UPDATE ? isoDateOf(page.LAST_UPDATE) : null);
    // The variable whose values TIMEVAL lists is the dataset's time.
    const periods = page.TIMEVAL ? JSON.parse(`[${page.TIMEVAL}]`) : [];
    const time = vars.filter((v) => JSON.stringify([...v.VALUES]) === JSON.stringify(periods)).map((v) => v.NAME);
    assert.deepEqual(dataset.role?.time ?? [], time);
  });
}

test('codes that name what every object has (__proto__, constructor) are categories like any other', () => {
  const table = tableOfScript(path.join(folder, 'symbols.qb.js'));
  const codes = ['__proto__', 'constructor', 'toString'];
  const region = { ...table.variables[0], fields: [['CODES', codes]] };
  const dataset = JSONstat(exported({ ...table, variables: [region, table.variables[1]] })).Dataset(0);
  const dimension = dataset.Dimension('region');
  assert.deepEqual(dimension.id, codes);
  assert.deepEqual(codes.map((code) => dimension.Category(code).label), ['North', 'South', 'East']);
  assert.deepEqual(dataset.Data({ region: '__proto__', sex: '1' }), { value: 1.234, status: null });
});

test('a view exports its variables in its order, with the values ticked; the sort leaves the dataset as it is', () => {
  const table = tableOfScript(path.join(folder, 'symbols.qb.js'));
  // symbols.qb: region N, S, E by sex men, women.
  const cases = [
    ['?rows=sex&columns=region', ['sex', 'region'], { sex: ['0', '1'], region: ['N', 'S', 'E'] },
      ['..', '-', 5, 1.234, '...', '.']],
    ['?rows=region&columns=sex&pick=region:S,E&sort=1:desc', ['region', 'sex'], { region: ['S', 'E'], sex: ['0', '1'] },
      ['-', '...', 5, '.']],
    ['?rows=&columns=region,sex&pick=sex:2', ['region', 'sex'], { region: ['N', 'S', 'E'], sex: ['1'] },
      [1.234, '...', '.']],
  ];
  for (const [query, id, categories, cells] of cases) {
    const { view } = viewOfQuery(table, query, 1);
    const dataset = JSONstat(exported(table, view)).Dataset(0);
    assert.deepEqual(dataset.id, [...id, 'measure'], query);
    assert.deepEqual(Object.fromEntries(id.map((name) => [name, dataset.Dimension(name).id])), categories, query);
    assert.deepEqual(Array.from({ length: dataset.n }, (_, k) => dataset.Data(k)).map(({ value, status }) => value ?? status), cells, query);
    assert.deepEqual(dataset.Dimension('sex').note, ['Sex as registered.']);
    assert.deepEqual(dataset.Dimension('region').extension, { DOMAIN: 'regions2026' });
  }
});

test('number items as JavaScript reads them; LAST_UPDATE as an ISO date where it is one', () => {
  const cases = [['1', 1], ['-2.5', -2.5], ['+4', 4], ['.5', 0.5], ['1.0E3', 1000], ['017', 15], ['08', 8], ['019', 19],
    ['0x1F', 31], ['1_000', 1000], ['-0o7', -7]];
  for (const [text, number] of cases) assert.equal(readNumberItem(text).value, number, text);
  assert.deepEqual(['20261201 09:00', '20260315', '2026', 'December 2026'].map(isoDateOf),
    ['2026-12-01T09:00:00', '2026-03-15', null, null]);
});
