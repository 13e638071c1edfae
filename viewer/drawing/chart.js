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

// What the chart of `layout` shows: {kind: 'line' or 'bar', title (the
// table's), categories (the columns' headings), series: [{name, data}]
// (null for a symbol), xName, units, description (the chart in words, for
// screen readers), left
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
  return { kind, title: table.title, categories, series, xName, units, description: words.filter(Boolean).join(' '), left };
}

// The series' colours, each at least 3:1 against the background it is
// drawn on: dark ones on a light background, light ones on a dark one.
// Markers (lines) and patterns (bars) tell the series apart as well.
export const SERIES_COLORS = {
  light: ['#1f5fa8', '#b35600', '#2d7d32', '#c62828', '#6a3d9a', '#8c510a', '#00796b', '#ad1457', '#545454'],
  dark: ['#6cb2f5', '#f5a24d', '#7cc96f', '#ff8a80', '#c9a4e8', '#d9ae78', '#4dd0c0', '#f48fb1', '#bdbdbd'],
};
const MARKERS = ['circle', 'rect', 'triangle', 'diamond', 'emptyCircle', 'emptyRect', 'emptyTriangle'];
const DASHES = ['solid', 'dashed', 'dotted'];
// Bars: plain, then stripes four ways, dots and checks.
const PATTERNS = [
  null,
  { symbol: 'rect', dashArrayX: [1, 0], dashArrayY: [2, 4], rotation: Math.PI / 4 },
  { symbol: 'rect', dashArrayX: [1, 0], dashArrayY: [2, 4], rotation: -Math.PI / 4 },
  { symbol: 'rect', dashArrayX: [1, 0], dashArrayY: [2, 4], rotation: 0 },
  { symbol: 'rect', dashArrayX: [1, 0], dashArrayY: [2, 4], rotation: Math.PI / 2 },
  { symbol: 'circle', symbolSize: 0.8, dashArrayX: [[4, 4], [0, 4, 4, 0]], dashArrayY: [4, 0] },
  { symbol: 'rect', symbolSize: 1, dashArrayX: [[4, 4], [0, 4, 4, 0]], dashArrayY: [4, 0] },
];

// The colour `text` ("#fff", "#15171a", "rgb(21, 23, 26)") as [r, g, b]
// from 0 to 255; null for another form, and for a transparent one, which
// shows what is under it.
export function rgbOf(text) {
  const hex = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(text.trim());
  if (hex) {
    const digits = hex[1].length === 3 ? [...hex[1]].map((d) => d + d) : hex[1].match(/../g);
    return digits.map((d) => parseInt(d, 16));
  }
  const rgb = /^rgba?\(\s*(\d+)[\s,]+(\d+)[\s,]+(\d+)(?:[\s,/]+([\d.]+))?/i.exec(text.trim());
  return rgb && rgb[4] !== '0' ? rgb.slice(1, 4).map(Number) : null;
}

// The relative luminance of [r, g, b], as WCAG defines it.
function luminanceOf(rgb) {
  const [r, g, b] = rgb.map((v) => {
    const c = v / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

// The contrast ratio of two colours (texts as rgbOf reads them), 1 to 21.
export function contrastOf(a, b) {
  const [x, y] = [luminanceOf(rgbOf(a)), luminanceOf(rgbOf(b))].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}

// The series' colours for a chart on `background`.
export function seriesColorsOf(background) {
  const rgb = rgbOf(background);
  return rgb && luminanceOf(rgb) < 0.18 ? SERIES_COLORS.dark : SERIES_COLORS.light;
}

const FONT = 'sans-serif';
const TITLE_SIZE = 15;
const LINE = 16;
const MARGIN = 16;
const PLOT_HEIGHT = 300;
// Below the plot: the column headings and the name of their variable.
const AXIS_HEIGHT = 56;
const LEGEND_ICON = 25;
const LEGEND_GAP = 10;
// Between an item's icon and its name, with room to spare at its end.
const LEGEND_TEXT_GAP = 15;
// A legend taller than this is no help: the series' names go into a note.
const MOST_LEGEND_HEIGHT = 400;

// `text` broken into lines of at most `width` pixels as `measure(text,
// size, weight)` finds them, at its spaces (a word longer than a line
// keeps a line of its own).
export function linesOf(text, width, measure, size = 12, weight = 'normal') {
  const lines = [];
  let line = '';
  for (const word of text.split(' ')) {
    const longer = line ? `${line} ${word}` : word;
    if (line && measure(longer, size, weight) > width) {
      lines.push(line);
      line = word;
    } else {
      line = longer;
    }
  }
  lines.push(line);
  return lines;
}

// Where the parts of the chart go at `width` pixels: {width, height, title
// (its lines), top (of the plot), bottom (under it), legend: {columns,
// textWidth, names (each name's lines), height} or null, note (the lines
// naming the series where the legend would not fit, on `paper`) or null}.
// On screen a legend too tall for the chart pages instead.
export function chartLayoutOf(chart, width, measure, paper) {
  const room = width - 2 * MARGIN;
  const title = linesOf(chart.title, room, measure, TITLE_SIZE, 'bold');
  const top = MARGIN + title.length * (TITLE_SIZE + 5) + 28;
  const names = chart.series.map((s) => s.name);
  const widest = Math.max(0, ...names.map((name) => measure(name)));
  const column = Math.min(widest + LEGEND_ICON + LEGEND_TEXT_GAP + LEGEND_GAP, room);
  const columns = Math.max(1, Math.floor((room + LEGEND_GAP) / column));
  const textWidth = column - LEGEND_ICON - LEGEND_TEXT_GAP - LEGEND_GAP;
  const broken = names.map((name) => linesOf(name, textWidth, measure));
  let legendHeight = 0;
  for (let k = 0; k < broken.length; k += columns) {
    legendHeight += Math.max(...broken.slice(k, k + columns).map((lines) => lines.length)) * LINE + LEGEND_GAP;
  }
  let legend = { columns, textWidth, names: broken, height: legendHeight, paged: false };
  let note = null;
  if (legendHeight > MOST_LEGEND_HEIGHT) {
    legend = null;
    if (paper) note = linesOf(`The series: ${names.join('; ')}.`, room, measure);
    else legend = { columns, textWidth, names: broken, height: 2 * LINE + LEGEND_GAP, paged: true };
  }
  const under = legend ? legend.height : note ? note.length * LINE + LEGEND_GAP : 0;
  const bottom = AXIS_HEIGHT + under + MARGIN;
  return { width, height: top + PLOT_HEIGHT + bottom, title, top, bottom, legend, note };
}

// The charting library's options for `chart` (chartOf's) laid out as
// `layout` (chartLayoutOf's), in the colours `colors` ({text, grid,
// background}).
export function optionsOf(chart, colors, layout) {
  const many = chart.series.length * chart.categories.length > 3000;
  const unit = chart.units ? ` ${chart.units}` : '';
  const palette = seriesColorsOf(colors.background);
  const text = { color: colors.text, fontFamily: FONT };
  const { legend, note } = layout;
  const nameLines = new Map(chart.series.map((s, k) => [s.name, legend?.names[k].join('\n')]));
  return {
    animation: false,
    backgroundColor: colors.background,
    color: palette,
    textStyle: text,
    title: {
      text: layout.title.join('\n'), left: MARGIN, top: MARGIN,
      textStyle: { ...text, fontSize: TITLE_SIZE, fontWeight: 'bold', lineHeight: TITLE_SIZE + 5 },
    },
    tooltip: {
      trigger: 'item',
      valueFormatter: (value) => (value === null || value === undefined ? 'no number' : `${formatted(value)}${unit}`),
    },
    legend: legend ? {
      type: legend.paged ? 'scroll' : 'plain', left: MARGIN, right: MARGIN, bottom: MARGIN, itemGap: LEGEND_GAP, itemWidth: LEGEND_ICON,
      // A legend in full: in columns, a long name over lines of its own.
      ...(legend.paged ? {} : { formatter: (name) => nameLines.get(name) ?? name }),
      textStyle: legend.paged ? text : { ...text, width: legend.textWidth, lineHeight: LINE }, pageTextStyle: text,
    } : { show: false },
    graphic: note ? [{
      type: 'text', left: MARGIN, bottom: MARGIN,
      style: { text: note.join('\n'), fill: colors.text, font: `12px ${FONT}`, lineHeight: LINE },
    }] : [],
    grid: { left: MARGIN, right: 24, top: layout.top, bottom: layout.bottom, containLabel: true },
    xAxis: {
      type: 'category', data: chart.categories, name: chart.xName, nameLocation: 'middle', nameGap: 28,
      axisLabel: { color: colors.text }, axisLine: { lineStyle: { color: colors.grid } },
    },
    yAxis: {
      type: 'value', name: chart.units, nameTextStyle: { ...text, align: 'left' },
      axisLabel: { color: colors.text }, splitLine: { lineStyle: { color: colors.grid } },
    },
    series: chart.series.map((s, k) => ({
      type: chart.kind, name: s.name, data: s.data, connectNulls: false,
      // Many series: thin lines and no markers, which are also what a
      // crowd of lines is read by, and quick to draw; the dashes stay.
      showSymbol: !many, symbol: MARKERS[k % MARKERS.length], symbolSize: 7,
      lineStyle: { width: many ? 1 : 2, type: DASHES[Math.floor(k / palette.length) % DASHES.length] },
      itemStyle: chart.kind === 'bar' && PATTERNS[k % PATTERNS.length]
        ? { decal: { ...PATTERNS[k % PATTERNS.length], color: colors.background } } : {},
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
  const chart = { title: 'warm-up', categories, series, xName: 'year', units: '', description: '', left: '' };
  const layout = chartLayoutOf(chart, 600, measureText, false);
  for (const kind of ['line', 'bar']) {
    const drawn = library.init(document.createElement('div'), null, { renderer: 'canvas', width: 600, height: layout.height });
    drawn.setOption(optionsOf({ ...chart, kind }, PRINTED_COLORS, layout));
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

// The colours of a chart on paper, whatever the screen's.
export const PRINTED_COLORS = { text: '#000', grid: '#999', background: '#fff' };

// The width of `text` in pixels in the chart's font, at `size` pixels.
let measuring = null;
function measureText(text, size = 12, weight = 'normal') {
  measuring ??= document.createElement('canvas').getContext('2d');
  measuring.font = `${weight} ${size}px ${FONT}`;
  return measuring.measureText(text).width;
}

// The width a chart takes where its box has none yet (drawn apart).
const DEFAULT_WIDTH = 800;

// The chart of a layout, drawn into `element` (a <figure>'s box), as tall
// as its title and legend need. The arrow keys move a focus from point to
// point, whose value shows as on hover and is told to `say`: the chart is
// operated, as an application, and named by its description.
export class ChartView {
  constructor(library, element, layout, say) {
    this.library = library;
    this.element = element;
    this.chart = chartOf(layout);
    this.say = say;
    this.focus = { series: 0, point: 0 };
    this.instance = null;
    this.paper = false;
    this.onKey = (event) => this.key(event);
    element.addEventListener('keydown', this.onKey);
  }

  colors() {
    const style = getComputedStyle(this.element);
    return { text: style.color, grid: style.borderTopColor, background: style.backgroundColor };
  }

  // The layout at the box's width; on `paper` every series named.
  layout(paper) {
    return chartLayoutOf(this.chart, this.element.clientWidth || DEFAULT_WIDTH, measureText, paper);
  }

  // Draws the chart in the page's colours, or in `colors`; on `paper`
  // (printed) with every series named.
  draw(colors = this.colors(), paper = false) {
    this.instance?.dispose();
    const layout = this.layout(paper);
    this.element.style.height = `${layout.height}px`;
    this.instance = this.library.init(this.element, null, { renderer: 'canvas', height: layout.height });
    this.instance.setOption(optionsOf(this.chart, colors, layout));
    this.paper = paper;
    this.element.setAttribute('role', 'application');
    this.element.setAttribute('aria-roledescription', 'chart');
    this.element.setAttribute('aria-label', this.chart.description);
    this.element.tabIndex = 0;
  }

  // Drawn again at the box's new width.
  resize() {
    if (this.instance && this.instance.getWidth() !== this.element.clientWidth) this.draw(undefined, this.paper);
  }

  // The chart drawn apart for a file, every series named, in `renderer`
  // ('canvas' or 'svg'): {drawn (the library's chart, to dispose), layout}.
  drawnApart(renderer) {
    const layout = chartLayoutOf(this.chart, this.instance?.getWidth() || DEFAULT_WIDTH, measureText, true);
    const size = { renderer, width: layout.width, height: layout.height };
    const drawn = renderer === 'svg'
      ? this.library.init(null, null, { ...size, ssr: true })
      : this.library.init(document.createElement('div'), null, size);
    drawn.setOption(optionsOf(this.chart, this.colors(), layout));
    return drawn;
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

  // The chart as a PNG image, every series named, at the screen's width
  // and twice its pixels, as bytes.
  png() {
    const drawn = this.drawnApart('canvas');
    const url = drawn.getDataURL({ type: 'png', pixelRatio: 2, backgroundColor: this.colors().background });
    drawn.dispose();
    return Uint8Array.from(atob(url.slice(url.indexOf(',') + 1)), (c) => c.charCodeAt(0));
  }

  // The chart as SVG text, every series named, at the screen's width.
  svg() {
    const drawn = this.drawnApart('svg');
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
