// The table, or the view of it on show, as a JSON-stat 2.0 dataset: the
// JSON form of a statistical cube that libraries in JavaScript, R and
// Python read. One dimension per variable, its categories named by the
// variable's CODES where the script has them, else by their positions;
// the values as the numbers a page has, a symbol such as ".." as a null value with the
// symbol as its status; the table's units and decimals on a metric
// dimension of one value. What JSON-stat has no place for goes in
// `extension`, under the script's own names.

import { timeValuesOf } from '../drawing/chart.js';
import { codesOf, defaultView, picksOf } from '../model/view.js';

// LAST_UPDATE written CCYYMMDD or "CCYYMMDD HH:MM" as an ISO 8601 date and
// time, or null for any other text.
export function isoDateOf(text) {
  const match = /^(\d{4})(\d{2})(\d{2})(?: (\d{2}):(\d{2}))?$/.exec(text);
  if (!match) return null;
  const [, year, month, day, hour, minute] = match;
  return hour === undefined ? `${year}-${month}-${day}` : `${year}-${month}-${day}T${hour}:${minute}:00`;
}

// The variable's CODES as category ids, where it has one unique code for
// each value; else null.
function categoryIdsOf(variable) {
  const ids = codesOf(variable);
  return ids && new Set(ids).size === ids.length ? ids : null;
}

// Dimension ids must differ: a name that a variable before has taken gets
// its place in the table after it ("age (2)").
function uniqueIds(names) {
  const taken = new Set();
  return names.map((name, k) => {
    const id = taken.has(name) ? `${name} (${k + 1})` : name;
    taken.add(id);
    return id;
  });
}

// The dimension of `variable` holding the values at `positions` (indices
// into its values), in that order.
function dimensionOf(variable, positions) {
  const codes = categoryIdsOf(variable);
  const ids = positions.map((p) => (codes ? codes[p] : String(p)));
  // Codes are the reader's texts: one named __proto__ must stay a key.
  const label = Object.fromEntries(positions.map((p, k) => [ids[k], variable.values[p]]));
  // Readers that make a map of the list by assignment lose a code named
  // __proto__: for that one, the map itself, which JSON gives whole.
  const index = ids.includes('__proto__') ? Object.fromEntries(ids.map((id, k) => [id, k])) : ids;
  const dimension = { label: variable.name, category: { index, label } };
  const note = variable.fields.find(([key]) => key === 'NOTE');
  if (note) dimension.note = [Array.isArray(note[1]) ? note[1].join(', ') : String(note[1])];
  const rest = variable.fields.filter(([key]) => key !== 'NOTE' && !(key === 'CODES' && codes));
  if (rest.length) dimension.extension = Object.fromEntries(rest);
  return dimension;
}

// The dimension of one value that carries the table's units and decimals.
const METRIC = { id: 'measure', label: 'Measure', category: 'value' };

function metricDimensionOf(table) {
  const unit = {};
  if (table.units) unit.label = table.units;
  if (table.decimals >= 0) unit.decimals = table.decimals;
  return {
    label: METRIC.label,
    category: {
      index: [METRIC.category],
      label: { [METRIC.category]: table.units || 'Value' },
      unit: { [METRIC.category]: unit },
    },
  };
}

// The variables whose values are the periods that TIMEVAL lists.
function timeVariables(table) {
  const periods = timeValuesOf(table);
  return table.variables.flatMap((v, k) => (periods.length === v.values.length && v.values.every((value, p) => value === periods[p]) ? [k] : []));
}

// The table (the viewer's table model) in `view` (view.js's) as a
// dataset: the variables of its rows, then of its columns, each with the
// values ticked. A variable cut to one value stays, with that category.
// A dataset has no order of rows of its own: the view's sort leaves it as
// it is. Without a view, the table as it is. Returns the dataset as an
// object, ready for JSON.stringify.
export function jsonStatOf(table, view = defaultView(table, 0)) {
  const { variables } = table;
  const order = [...view.rows, ...view.columns];
  const chosen = order.map((v) => picksOf(table, view, v));
  // Cell k of the table: the last variable changes fastest.
  const strides = variables.map((_, v) => variables.slice(v + 1).reduce((n, w) => n * w.values.length, 1));
  // The table's units and decimals are for every cell: its readers look
  // for them on a metric dimension, which the table does not name, so a
  // dimension of one value, after the variables, carries them.
  const metric = table.units || table.decimals >= 0 ? METRIC : null;
  const ids = uniqueIds([...variables.map((v) => v.name), ...(metric ? [metric.id] : [])]);
  const dataset = {
    version: '2.0',
    class: 'dataset',
    label: table.title,
    id: [...order.map((v) => ids[v]), ...(metric ? [ids[variables.length]] : [])],
    size: [...chosen.map((positions) => positions.length), ...(metric ? [1] : [])],
  };
  const updated = isoDateOf(table.lastUpdate);
  if (updated) dataset.updated = updated;
  if (table.note) dataset.note = [table.note];
  dataset.dimension = Object.fromEntries(order.map((v, k) => [ids[v], dimensionOf(variables[v], chosen[k])]));
  const role = {};
  const time = timeVariables(table).filter((v) => order.includes(v));
  if (time.length) role.time = time.map((v) => ids[v]);
  if (metric) {
    dataset.dimension[ids[variables.length]] = metricDimensionOf(table);
    role.metric = [ids[variables.length]];
  }
  if (Object.keys(role).length) dataset.role = role;

  const count = chosen.reduce((n, positions) => n * positions.length, 1);
  const value = new Array(count);
  const status = {};
  // The view's cells in its own order, counted like an odometer.
  const digits = new Array(order.length).fill(0);
  for (let k = 0; k < count; k++) {
    let cell = 0;
    for (let d = 0; d < order.length; d++) cell += chosen[d][digits[d]] * strides[order[d]];
    const item = table.item(cell);
    const number = item && !item.quoted ? table.value(cell) : NaN;
    // JSON has no -0.
    value[k] = Number.isNaN(number) ? null : number + 0;
    if (item && Number.isNaN(number)) status[k] = item.text;
    for (let d = order.length - 1; d >= 0; d--) {
      if (++digits[d] < chosen[d].length) break;
      digits[d] = 0;
    }
  }
  dataset.value = value;
  if (Object.keys(status).length) dataset.status = status;

  const extension = Object.fromEntries([
    ...(table.units ? [['UNITS', table.units]] : []),
    ...(table.lastUpdate ? [['LAST_UPDATE', table.lastUpdate]] : []),
    ...table.others,
  ]);
  if (Object.keys(extension).length) dataset.extension = extension;
  return dataset;
}

// The dataset's JSON text in pieces, for a Blob: the values a megabyte at
// a time, so that a table of millions of cells needs no single text of
// their size.
export function jsonStatPartsOf(dataset) {
  const { value, status, ...rest } = dataset;
  const parts = [`${JSON.stringify(rest).slice(0, -1)},"value":[`];
  const PIECE = 1 << 17;
  for (let k = 0; k < value.length; k += PIECE) {
    parts.push(`${k ? ',' : ''}${value.slice(k, k + PIECE).map((v) => JSON.stringify(v)).join(',')}`);
  }
  parts.push(']');
  if (status) parts.push(',"status":', JSON.stringify(status));
  parts.push('}');
  return parts;
}
