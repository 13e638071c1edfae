// The chart of the view on show: a line chart when the columns are time,
// bars otherwise, one series a row, symbols as gaps. chartOf says what to
// draw (and needs no page); ChartView draws it with the charting library
// that the web build puts beside the page (vendor/echarts/), loaded the
// first time a chart is asked for.

import { labelOf } from '../model/layout.js';
import { grouped } from '../model/view.js';

// A chart shows at most this many rows and columns of the view: more would
// be no picture. The note under it says what was left out.
export const MAX_SERIES = 300;
export const MAX_POINTS = 500;

// A value that names a period: a year, then a month, quarter, half or week
// ("2001", "2001M01", "2001Q1", "2001-05", "2001H1", "2001W52").
const PERIOD = /^[12]\d{3}(?:[-/ ]?[MQHWK]?\d{1,2})?$/i;

// The values of the script's TIMEVAL: the quoted texts of its list, whatever
// else the list holds.
export function timeValuesOf(table) {
  const entry = table.others.find(([key]) => key === 'TIMEVAL');
  if (!entry) return [];
  const text = Array.isArray(entry[1]) ? entry[1].map((v) => `"${v}"`).join(',') : String(entry[1]);
  return [...text.matchAll(/"([^"]*)"/g)].map((m) => m[1]);
}

// Whether `variable` (of `table`) is time: its values those of TIMEVAL, or
// all of them periods.
export function isTime(table, variable) {
  const all = table.variables[variable.index]?.values ?? variable.values;
  const timevals = timeValuesOf(table);
  if (timevals.length === all.length && all.every((v, k) => v === timevals[k])) return true;
  return all.every((v) => PERIOD.test(v.trim()));
}

const joined = (side, index) => side.variables.map((_, level) => labelOf(side, level, index)).join(' · ');

// A number as the chart says it: its whole part grouped ("1,234.5"), at
// most six decimals; by hand, as the browser's number formatting takes
// long to start.
function formatted(number) {
  const [whole, fraction] = String(Math.round(number * 1e6) / 1e6).split('.');
  return `${grouped(whole)}${fraction ? `.${fraction}` : ''}`;
}

// What the chart of `layout` shows: {kind: 'line' or 'bar', categories
// (the columns' headings), series: [{name, data}] (null for a symbol),
// xName, units, description (the chart in words, for screen readers), left
// (a note on rows or columns left out, or '')}.
export function chartOf(layout) {
  const { rows, columns, table } = layout;
  const kind = columns.variables.length === 1 && isTime(table, columns.variables[0]) ? 'line' : 'bar';
  const seriesCount = Math.min(rows.count, MAX_SERIES);
  const pointCount = Math.min(columns.count, MAX_POINTS);
  const categories = Array.from({ length: pointCount }, (_, c) => (columns.variables.length ? joined(columns, c) : 'Value'));
  let gaps = 0;
  let low = Infinity;
  let high = -Infinity;
  const series = Array.from({ length: seriesCount }, (_, r) => {
    const data = new Array(pointCount);
    for (let c = 0; c < pointCount; c++) {
      const number = layout.value(r, c);
      if (Number.isNaN(number)) {
        data[c] = null;
        gaps++;
      } else {
        data[c] = number;
        if (number < low) low = number;
        if (number > high) high = number;
      }
    }
    return { name: rows.variables.length ? joined(rows, r) : table.title, data };
  });
  const units = table.units ?? '';
  const xName = columns.variables.map((v) => v.name).join(' · ');
  const named = series.slice(0, 5).map((s) => s.name).join(', ') + (series.length > 5 ? ', …' : '');
  const words = [
    `${kind === 'line' ? 'Line' : 'Bar'} chart of ${table.title}:`,
    `${series.length} series (${named}),`,
    `${pointCount} ${xName || 'value'}${pointCount === 1 ? '' : 's'} from ${categories[0]} to ${categories[pointCount - 1]}.`,
    low <= high ? `Values from ${formatted(low)} to ${formatted(high)}${units ? ` ${units}` : ''}.` : 'No value is a number.',
    gaps ? `${gaps} ${gaps === 1 ? 'value is a symbol, shown as a gap' : 'values are symbols, shown as gaps'}.` : '',
  ];
  const leftOut = [];
  if (rows.count > seriesCount) leftOut.push(`the first ${seriesCount} of ${grouped(rows.count)} rows`);
  if (columns.count > pointCount) leftOut.push(`the first ${pointCount} of ${grouped(columns.count)} columns`);
  const left = leftOut.length ? `The chart shows ${leftOut.join(' and ')}: tick fewer values to chart them all.` : '';
  return { kind, categories, series, xName, units, description: words.filter(Boolean).join(' '), left };
}

// The charting library's options for `chart` (chartOf's), in the colours
// `colors` ({text, grid, background}).
export function optionsOf(chart, colors) {
  const many = chart.series.length * chart.categories.length > 3000;
  const unit = chart.units ? ` ${chart.units}` : '';
  return {
    animation: false,
    backgroundColor: colors.background,
    textStyle: { color: colors.text },
    tooltip: {
      trigger: 'item',
      valueFormatter: (value) => (value === null || value === undefined ? 'no number' : `${formatted(value)}${unit}`),
    },
    legend: { type: 'scroll', bottom: 0, icon: 'roundRect', textStyle: { color: colors.text }, pageTextStyle: { color: colors.text } },
    grid: { left: 16, right: 24, top: 40, bottom: 64, containLabel: true },
    xAxis: {
      type: 'category', data: chart.categories, name: chart.xName, nameLocation: 'middle', nameGap: 28,
      axisLabel: { color: colors.text }, axisLine: { lineStyle: { color: colors.grid } },
    },
    yAxis: {
      type: 'value', name: chart.units, nameTextStyle: { color: colors.text, align: 'left' },
      axisLabel: { color: colors.text }, splitLine: { lineStyle: { color: colors.grid } },
    },
    series: chart.series.map((s) => ({
      type: chart.kind, name: s.name, data: s.data, connectNulls: false,
      // Many series: thin lines and no symbols, which are also what a
      // crowd of lines is read by, and quick to draw.
      showSymbol: !many, symbolSize: 5, lineStyle: { width: many ? 1 : 2 },
    })),
  };
}

// The point that a key moves the focus to, from series `series`, point
// `point`, among `seriesCount` series of `pointCount` points; null for a
// key that moves nothing.
export function focusMove(key, { series, point }, seriesCount, pointCount) {
  const clamp = (n, most) => Math.max(0, Math.min(most - 1, n));
  const moves = {
    ArrowRight: [series, point + 1], ArrowLeft: [series, point - 1],
    ArrowDown: [series + 1, point], ArrowUp: [series - 1, point],
    Home: [series, 0], End: [series, pointCount - 1],
  };
  const to = moves[key];
  return to ? { series: clamp(to[0], seriesCount), point: clamp(to[1], pointCount) } : null;
}

// Where the web build puts the charting library, beside the page (and
// beside the element's script).
export const CHART_LIBRARY = 'vendor/echarts/echarts.esm.min.js';
let libraryLoading = null;

// Charts of each kind drawn apart, once the library has loaded: the
// library's first charts cost several times what later ones do (its code
// is not yet compiled for them), and the reader's chart should not pay it.
const WARM_UP_SERIES = 60;
function warmUp(library) {
  const categories = Array.from({ length: 30 }, (_, k) => String(2000 + k));
  const series = Array.from({ length: WARM_UP_SERIES }, (_, s) => ({
    name: `series ${s}`, data: categories.map((_, k) => (k === s ? null : (s * 31 + k * 17) % 100)),
  }));
  const chart = { categories, series, xName: 'year', units: '', description: '', left: '' };
  for (const kind of ['line', 'bar']) {
    const drawn = library.init(document.createElement('div'), null, { renderer: 'canvas', width: 600, height: 300 });
    drawn.setOption(optionsOf({ ...chart, kind }, PRINTED_COLORS));
    drawn.dispose();
  }
}

// Resolves with the charting library, loading it from `url` (relative to
// the page) the first time; rejects where the site has none there. The
// library is its own ES module build, which defines no global and so
// works on a page whose scripts define a module loader's globals, where
// its plain script would hand itself to that loader.
export function chartLibrary(url = CHART_LIBRARY) {
  libraryLoading ??= import(new URL(url, document.baseURI).href).then((library) => {
    warmUp(library);
    return library;
  }, () => {
    libraryLoading = null;
    throw new Error('no chart library');
  });
  return libraryLoading;
}

const CHART_HEIGHT = 420;
// The colours of a chart on paper, whatever the screen's.
export const PRINTED_COLORS = { text: '#000', grid: '#999', background: '#fff' };

// The chart of a layout, drawn into `element` (a <figure>'s box). The
// arrow keys move a focus from point to point, whose value shows as on
// hover and is told to `say`.
export class ChartView {
  constructor(library, element, layout, say) {
    this.library = library;
    this.element = element;
    this.chart = chartOf(layout);
    this.say = say;
    this.focus = { series: 0, point: 0 };
    this.instance = null;
    this.onKey = (event) => this.key(event);
    element.addEventListener('keydown', this.onKey);
  }

  colors() {
    const style = getComputedStyle(this.element);
    return { text: style.color, grid: style.borderTopColor, background: style.backgroundColor };
  }

  // Draws the chart in the page's colours, or in `colors`.
  draw(colors = this.colors()) {
    this.instance?.dispose();
    this.instance = this.library.init(this.element, null, { renderer: 'canvas', height: CHART_HEIGHT });
    this.instance.setOption(optionsOf(this.chart, colors));
    // A picture, named by its description, to be reached by keyboard.
    this.element.setAttribute('role', 'img');
    this.element.setAttribute('aria-label', this.chart.description);
    this.element.tabIndex = 0;
  }

  resize() {
    this.instance?.resize();
  }

  key(event) {
    const { series, categories } = this.chart;
    if (!series.length) return;
    const to = focusMove(event.key, this.focus, series.length, categories.length);
    if (!to) return;
    event.preventDefault();
    this.focus = to;
    this.instance.dispatchAction({ type: 'showTip', seriesIndex: to.series, dataIndex: to.point });
    const value = series[to.series].data[to.point];
    const unit = this.chart.units ? ` ${this.chart.units}` : '';
    this.say(`${series[to.series].name}, ${categories[to.point]}: ${value === null ? 'no number' : `${formatted(value)}${unit}`}`);
  }

  // The chart as a PNG image, twice the screen's size, as bytes.
  png() {
    const url = this.instance.getDataURL({ type: 'png', pixelRatio: 2, backgroundColor: this.colors().background });
    return Uint8Array.from(atob(url.slice(url.indexOf(',') + 1)), (c) => c.charCodeAt(0));
  }

  // The chart as SVG text, drawn apart at the size on screen.
  svg() {
    const width = this.instance.getWidth();
    const drawn = this.library.init(null, null, { renderer: 'svg', ssr: true, width, height: CHART_HEIGHT });
    drawn.setOption(optionsOf(this.chart, this.colors()));
    const text = drawn.renderToSVGString();
    drawn.dispose();
    return text;
  }

  close() {
    this.element.removeEventListener('keydown', this.onKey);
    this.instance?.dispose();
    this.instance = null;
  }
}
