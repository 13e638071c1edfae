// The view of a table that a reader chooses: which values of each
// variable are ticked, which variables head the rows and which the
// columns, in what order, and the rows sorted by a column's numbers. Made
// into a layout that maps each shown row and column to the table's cells,
// and written into (and read from) the page's address.

import { countOf } from './layout.js';
import { isNumberText } from './numbers.js';

// A view of `table` with its first `stubCount` variables as rows, every
// value ticked, the table's own order. `picks[i]` is null for all of
// variable i's values, else the positions ticked, in the table's order.
export function defaultView(table, stubCount) {
  const all = table.variables.map((_, i) => i);
  return { rows: all.slice(0, stubCount), columns: all.slice(stubCount), picks: all.map(() => null), sort: null, chart: false };
}

export function picksOf(table, view, i) {
  return view.picks[i] ?? table.variables[i].values.map((_, k) => k);
}

// The variable's CODES, where the script gives one for each value.
export function codesOf(variable) {
  const codes = variable.fields?.find(([key]) => key === 'CODES')?.[1];
  return Array.isArray(codes) && codes.length === variable.values.length ? codes.map(String) : null;
}

// Whether variable `i` shows one value, the only one the table gives it or
// the one value the reader ticked: it then goes into the caption, where a
// heading of its own would repeat that value down every row (or across
// every column).
const isFixed = (table, view, i) => picksOf(table, view, i).length === 1;

// One side of the layout: the variables of `indexes` but the fixed ones,
// each as {name, mark, fields, values: the
// ticked values' texts, index}. A row's (or column's) headings come from
// `strides`; `spans` say how many rows one heading covers in the drawing,
// one each when the rows are sorted. `weights` step through the cells.
function sideOf(table, view, indexes, weights) {
  const shown = indexes.filter((i) => !isFixed(table, view, i));
  const picks = shown.map((i) => picksOf(table, view, i));
  const variables = shown.map((i, level) => {
    const v = table.variables[i];
    return { name: v.name, mark: v.mark, fields: v.fields, index: i, values: picks[level].map((k) => v.values[k]) };
  });
  const strides = variables.map((_, level) => countOf(variables.slice(level + 1)));
  return {
    variables, picks, strides, spans: strides, order: null,
    weights: shown.map((i) => weights[i]),
    count: countOf(variables),
  };
}

// Where row (or column) `index` of `side`, in its unsorted order, starts
// among the table's cells.
function offsetOf(side, index) {
  let offset = 0;
  let rest = index;
  for (let level = side.picks.length - 1; level >= 0; level--) {
    const n = side.picks[level].length;
    offset += side.weights[level] * side.picks[level][rest % n];
    rest = Math.floor(rest / n);
  }
  return offset;
}

// The number that a cell's text is, NaN for a symbol or an empty cell
// (for tables that give no value(k) of their own).
function numberOf(text) {
  return isNumberText(text) ? Number(text) : NaN;
}

// The rows' order sorted by the numbers of column `column`, descending
// when asked; symbols after every number either way; equal rows in the
// table's order.
function sortedOrder(layout, column, descending) {
  const count = layout.rows.count;
  const keys = new Float64Array(count);
  const order = new Uint32Array(count);
  for (let r = 0; r < count; r++) {
    keys[r] = layout.value(r, column);
    order[r] = r;
  }
  const sign = descending ? -1 : 1;
  return order.sort((a, b) => {
    const x = keys[a];
    const y = keys[b];
    if (Number.isNaN(x) || Number.isNaN(y)) return Number(Number.isNaN(x)) - Number(Number.isNaN(y)) || a - b;
    return sign * (x - y) || a - b;
  });
}

// The layout of `table` in `view`, the shape layout.js's layoutOf gives,
// plus `fixed` (the variables that show one value, which the caption
// names: [{name, value}]), cell(r, c), the text of shown row r and column
// c, exact(r, c), the same unrounded, and value(r, c), its number (NaN for
// a symbol).
export function arrange(table, view) {
  const weights = table.variables.map((_, i) => countOf(table.variables.slice(i + 1)));
  const rows = sideOf(table, view, view.rows, weights);
  const columns = sideOf(table, view, view.columns, weights);
  let base = 0;
  const fixed = [];
  for (const i of [...view.rows, ...view.columns]) {
    if (!isFixed(table, view, i)) continue;
    const [pick] = picksOf(table, view, i);
    base += weights[i] * pick;
    fixed.push({ name: table.variables[i].name, value: table.variables[i].values[pick] });
  }
  const layout = {
    table, rows, columns, fixed, corner: Math.max(rows.variables.length, 1),
    index(r, c) {
      return base + offsetOf(rows, rows.order ? rows.order[r] : r) + offsetOf(columns, c);
    },
    cell(r, c) {
      return table.cell(this.index(r, c));
    },
    exact(r, c) {
      return (table.exact ?? table.cell)(this.index(r, c));
    },
    value(r, c) {
      const k = this.index(r, c);
      return table.value ? table.value(k) : numberOf(table.cell(k));
    },
  };
  const { sort } = view;
  if (sort && sort.column < columns.count && rows.count > 1) {
    rows.order = sortedOrder(layout, sort.column, sort.descending);
    rows.spans = rows.strides.map(() => 1);
  }
  return layout;
}

// The variables of `layout` that show one value, with it, as a caption's
// line ("sex: men · year: 2024"); '' for none.
export function fixedText(layout) {
  return layout.fixed.map((f) => `${f.name}: ${f.value}`).join(' · ');
}

// The variables of `layout` of which no value is ticked, by name.
export function emptyOf(layout) {
  return [...layout.rows.variables, ...layout.columns.variables].filter((v) => v.values.length === 0).map((v) => v.name);
}

// The view with variable `variable` moved to `side` ('rows' or 'columns')
// before position `at` there (at the end when `at` is past it). Here and in
// swapSides and withPicks the sort stays as it was: withSortKept finds its
// column in the new view.
export function moveVariable(view, variable, side, at) {
  const rows = view.rows.filter((i) => i !== variable);
  const columns = view.columns.filter((i) => i !== variable);
  const target = side === 'rows' ? rows : columns;
  target.splice(Math.min(at, target.length), 0, variable);
  return { ...view, rows, columns };
}

export function swapSides(view) {
  return { ...view, rows: view.columns, columns: view.rows };
}

// The view with variable `i`'s ticked values `picks` (positions in any
// order); ticking them all is the same as ticking none out.
export function withPicks(table, view, i, picks) {
  const all = picks.length === table.variables[i].values.length;
  const next = view.picks.slice();
  next[i] = all ? null : [...new Set(picks)].sort((a, b) => a - b);
  return { ...view, picks: next };
}

// Where column `column` of `side` stands: each shown variable's index
// with the position of its value there.
function placeOf(side, column) {
  const place = new Map();
  let rest = column;
  for (let level = side.picks.length - 1; level >= 0; level--) {
    const n = side.picks[level].length;
    place.set(side.variables[level].index, side.picks[level][rest % n]);
    rest = Math.floor(rest / n);
  }
  return place;
}

// `after`, a change of `before`, its rows sorted as `before`'s were where
// the column they were sorted by is still shown (perhaps elsewhere), else
// in the table's own order.
export function withSortKept(table, before, after) {
  if (!before.sort) return after;
  const was = arrange(table, { ...before, sort: null }).columns;
  const now = arrange(table, { ...after, sort: null }).columns;
  if (before.sort.column >= was.count || now.variables.length !== was.variables.length) return { ...after, sort: null };
  const place = placeOf(was, before.sort.column);
  let column = 0;
  for (const [level, variable] of now.variables.entries()) {
    const k = place.has(variable.index) ? now.picks[level].indexOf(place.get(variable.index)) : -1;
    if (k < 0) return { ...after, sort: null };
    column = column * now.picks[level].length + k;
  }
  return column === before.sort.column && after.sort === before.sort ? after : { ...after, sort: { ...before.sort, column } };
}

// The positions of `variable`'s values whose text or code holds `filter`,
// letter case aside.
export function matchingValues(variable, filter) {
  const wanted = filter.trim().toLowerCase();
  const codes = codesOf(variable);
  const positions = [];
  variable.values.forEach((value, k) => {
    if (!wanted || value.toLowerCase().includes(wanted) || codes?.[k].toLowerCase().includes(wanted)) positions.push(k);
  });
  return positions;
}

// "25,000": grouped by hand, as the browser's number formatting takes long
// to start.
export function grouped(count) {
  return String(count).replace(/\B(?=(\d{3})+$)/g, ',');
}

// "12 of 300".
export function countText(ticked, total) {
  return `${grouped(ticked)} of ${grouped(total)}`;
}

// The address's texts: every part percent-encoded, so that "," and ":"
// can separate them.
const encoded = (text) => encodeURIComponent(text);
const decoded = (text) => {
  try {
    return decodeURIComponent(text.replace(/\+/g, ' '));
  } catch {
    return text;
  }
};

// Positions 0, 1, 2, 5 as "1-3,6".
function rangesOf(positions) {
  const parts = [];
  for (let k = 0; k < positions.length;) {
    let end = k;
    while (end + 1 < positions.length && positions[end + 1] === positions[end] + 1) end++;
    parts.push(end > k ? `${positions[k] + 1}-${positions[end] + 1}` : `${positions[k] + 1}`);
    k = end + 1;
  }
  return parts.join(',');
}

// The address's query for `view` of `table` from the script `source`:
// the table, the rows' and columns' variables by name, each selection by
// its values' codes (positions from 1 where the variable has no CODES),
// the sort (a shown column, from 1, and ":desc" for descending) and the
// chart.
export function queryOf(table, view, source) {
  const parts = [];
  // Slashes stay as they are, to keep a path readable.
  if (source !== null) parts.push(`table=${encoded(source).replace(/%2F/gi, '/')}`);
  const names = (indexes) => indexes.map((i) => encoded(table.variables[i].name)).join(',');
  parts.push(`rows=${names(view.rows)}`, `columns=${names(view.columns)}`);
  view.picks.forEach((picks, i) => {
    if (picks === null) return;
    const variable = table.variables[i];
    const codes = codesOf(variable);
    const items = codes ? picks.map((k) => encoded(codes[k])).join(',') : rangesOf(picks);
    parts.push(`pick=${encoded(variable.name)}:${items}`);
  });
  if (view.sort) parts.push(`sort=${view.sort.column + 1}${view.sort.descending ? ':desc' : ''}`);
  if (view.chart) parts.push('chart=1');
  return `?${parts.join('&')}`;
}

// The parts of the query `search` ("?a=b&..."), each value as written.
function rawParams(search) {
  return search.replace(/^\?/, '').split('&').filter(Boolean).map((part) => {
    const equals = part.indexOf('=');
    return equals < 0 ? [decoded(part), ''] : [decoded(part.slice(0, equals)), part.slice(equals + 1)];
  });
}

// The positions that the items `raw` of a pick name: codes where the
// variable has them, else positions from 1 and ranges of them; either way
// a value's own text where the item is none of those. Items that name no
// value go into `ignored`.
function positionsOf(variable, raw, ignored) {
  const codes = codesOf(variable);
  const positions = [];
  for (const item of raw.split(',').filter(Boolean).map(decoded)) {
    const code = codes ? codes.indexOf(item) : -1;
    const range = /^(\d+)(?:-(\d+))?$/.exec(item);
    const label = variable.values.indexOf(item);
    if (code >= 0) positions.push(code);
    else if (!codes && range && Number(range[1]) >= 1 && Number(range[2] ?? range[1]) <= variable.values.length) {
      for (let k = Number(range[1]); k <= Number(range[2] ?? range[1]); k++) positions.push(k - 1);
    } else if (label >= 0) positions.push(label);
    else ignored.push(`${variable.name}: ${item} (no such value)`);
  }
  return positions;
}

// The parts of a view's address; any other is named as left out.
const VIEW_KEYS = new Set(['table', 'rows', 'columns', 'pick', 'sort', 'chart', 'stub']);

// The variables that the lists `rows` and `columns` of the address name
// (null where the address has none), placed as they say: {rows, columns},
// or null where neither names a variable of the table, which then keeps its
// own layout. The variables that neither list names go to the side that
// the address leaves out, to the columns where it gives both.
function placedOf(table, rowsRaw, columnsRaw, ignored) {
  const taken = new Set();
  const listOf = (raw) => {
    if (raw === null) return null;
    const names = raw.split(',').filter(Boolean).map(decoded);
    const indexes = [];
    for (const name of names) {
      const i = table.variables.findIndex((v) => v.name === name);
      if (i < 0) ignored.push(`${name} (no such variable)`);
      else if (taken.has(i)) ignored.push(`${name} (placed twice)`);
      else {
        taken.add(i);
        indexes.push(i);
      }
    }
    // A list of names that are all wrong says nothing of the layout.
    return names.length && !indexes.length ? null : indexes;
  };
  const rows = listOf(rowsRaw);
  const columns = listOf(columnsRaw);
  if (rows === null && columns === null) return null;
  const rest = table.variables.map((_, i) => i).filter((i) => !taken.has(i));
  if (rows === null) return { rows: rest, columns };
  return { rows, columns: [...columns ?? [], ...rest] };
}

// The view of `table` that the query `search` names, as {view, unknown}:
// `unknown` names each part of the query that the view leaves out, and
// why ("port: XX (no such value)", "sort=99:desc (...)"). Without rows=
// and columns= the layout is `stubCount` variables as rows (the query's
// own stub= first). A pick that names none of a variable's values leaves
// the variable whole.
export function viewOfQuery(table, search, stubCount) {
  const params = rawParams(search);
  const get = (key) => params.find(([k]) => k === key)?.[1] ?? null;
  const unknown = [];
  for (const [key, raw] of params) if (!VIEW_KEYS.has(key)) unknown.push(`${key}=${decoded(raw)} (not a part of a view)`);
  const byName = (name) => table.variables.findIndex((v) => v.name === name);
  const stubText = get('stub') === null ? null : decoded(get('stub'));
  const stubFits = /^\d+$/.test(stubText ?? '') && Number(stubText) <= table.variables.length;
  if (stubText !== null && !stubFits) unknown.push(`stub=${stubText} (the table has ${table.variables.length} variables)`);
  let view = defaultView(table, stubFits ? Number(stubText) : stubCount);
  const placed = placedOf(table, get('rows'), get('columns'), unknown);
  if (placed) {
    if (stubText !== null && stubFits) unknown.push(`stub=${stubText} (rows= and columns= place the variables)`);
    view = { ...view, ...placed };
  }
  for (const [key, raw] of params) {
    if (key !== 'pick') continue;
    const colon = raw.indexOf(':');
    const name = decoded(colon < 0 ? raw : raw.slice(0, colon));
    const i = byName(name);
    if (i < 0) {
      unknown.push(`${name} (no such variable)`);
      continue;
    }
    const items = colon < 0 ? '' : raw.slice(colon + 1);
    const positions = positionsOf(table.variables[i], items, unknown);
    if (positions.length || !items.split(',').some(Boolean)) view = withPicks(table, view, i, positions);
  }
  const sortText = get('sort') === null ? null : decoded(get('sort'));
  const sort = /^(\d+)(:desc)?$/.exec(sortText ?? '');
  const columnCount = arrange(table, view).columns.count;
  if (sort && Number(sort[1]) >= 1 && Number(sort[1]) <= columnCount) {
    view.sort = { column: Number(sort[1]) - 1, descending: Boolean(sort[2]) };
  } else if (sortText !== null) {
    unknown.push(sort ? `sort=${sortText} (the view has ${grouped(columnCount)} column${columnCount === 1 ? '' : 's'})`
      : `sort=${sortText} (not a column's number)`);
  }
  const chart = get('chart');
  view.chart = chart === '1';
  if (chart !== null && chart !== '1' && chart !== '0') unknown.push(`chart=${decoded(chart)} (1 shows the chart)`);
  return { view, unknown };
}
