// The panel where a reader shapes the view (view.js): the variables of
// the rows and of the columns, moved by drag and drop or by buttons, the
// sort, and each variable's values to tick, with a filter, all or none
// and a count. Every change goes to `onChange` as a function that makes
// the new view of the one on show, with a function that says the change in
// words, of the new view; the panel is drawn again from the view it is
// shown.

import { labelOf } from '../model/layout.js';
import { codesOf, countText, grouped, matchingValues, moveVariable, picksOf, swapSides, withPicks } from '../model/view.js';

// A variable's list shows at most this many of its values that match the
// filter; the filter finds the others.
const MAX_LISTED = 1000;
// The sort offers at most this many columns.
const MAX_SORT_COLUMNS = 1000;
// A sort chosen by stepping through the list by its keys takes effect once
// they have rested this long (or at once on Enter, or when the list loses
// the focus): one sort, and one step of the history, for the reader's
// choice, none for the columns passed on the way. A column chosen from the
// opened list sorts at once.
const SORT_SETTLES_MS = 600;

function elementOf(tag, attributes = {}, ...children) {
  const element = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes)) {
    if (key === 'text') element.textContent = value;
    else if (key === 'onClick') element.addEventListener('click', value);
    else element.setAttribute(key, value);
  }
  element.append(...children);
  return element;
}

// A button whose visible text is `text` and whose accessible name `name`
// holds that text; `key` finds it again after the panel is drawn anew.
function buttonOf(text, name, key, onClick) {
  return elementOf('button', { type: 'button', text, 'aria-label': name, 'data-key': key, onClick });
}

// "region, sex", "none".
const namesOf = (table, indexes) => indexes.map((i) => table.variables[i].name).join(', ') || 'none';

// The layout of `view` in words: "rows region, sex; columns year".
function sidesText(table, view) {
  return `rows ${namesOf(table, view.rows)}; columns ${namesOf(table, view.columns)}`;
}

// Which of a variable's buttons takes the focus when the one that had it
// is gone or disabled (Down at the end of its list, say): the other
// direction, then moving it to the other side.
const FALLBACKS = { up: ['down', 'side'], down: ['up', 'side'] };

export class SelectionPanel {
  // `say(text)` tells the reader what the panel did that changes no view.
  constructor(element, onChange, say) {
    this.element = element;
    this.onChange = onChange;
    this.say = say;
    this.sortTimer = 0;
    // What the reader typed in each variable's filter, and which lists are
    // open: kept while the same table is on show.
    this.filters = new Map();
    this.open = new Set();
    this.table = null;
    this.dragged = null;
  }

  // Shows `view` of `table`, whose layout is `layout`; the control that had
  // the focus keeps it.
  show(table, view, layout) {
    if (table !== this.table) {
      this.filters.clear();
      this.open.clear();
      this.table = table;
    }
    this.view = view;
    this.layout = layout;
    clearTimeout(this.sortTimer);
    const focused = this.element.contains(document.activeElement) ? /** @type {HTMLElement} */ (document.activeElement).dataset.key : null;
    this.element.replaceChildren(this.pivotOf(), this.sortOf(), this.choiceOf());
    if (focused) this.focusAgain(focused);
  }

  // Focuses the control `key` of the panel drawn anew, or where it is gone
  // or disabled, the nearest that is not: never the page's body.
  focusAgain(key) {
    const [kind, variable] = key.split('-');
    const keys = [key, ...(FALLBACKS[kind] ?? []).map((other) => `${other}-${variable}`)];
    const usable = (element) => element && !element.disabled && !element.closest('[hidden]');
    const target = keys.map((k) => this.element.querySelector(`[data-key="${k}"]`)).find(usable)
      ?? this.element.querySelector('[data-key="swap"]');
    target?.focus();
  }

  // Hands on the change `update` of the view on show, said by `words`.
  change(update, words) {
    this.onChange(update, words);
  }

  // The variable `i` moved to `side` before position `at` there, said as
  // `how` ("up", "to the columns").
  move(i, side, at, how) {
    const { table } = this;
    this.change((view) => moveVariable(view, i, side, at),
      (view) => `Moved ${table.variables[i].name} ${how}: ${sidesText(table, view)}.`);
  }

  pivotOf() {
    const { table, view } = this;
    const sideOf = (side, title, other) => {
      const list = elementOf('ol', { class: 'variables', 'aria-labelledby': `${side}-title`, 'data-side': side });
      view[side].forEach((i, at) => {
        const name = table.variables[i].name;
        // A variable of one value heads nothing on screen: the caption names it.
        const picks = picksOf(table, view, i);
        const inCaption = picks.length === 1
          ? elementOf('span', { class: 'hint', text: ` (in the caption: ${table.variables[i].values[picks[0]]})` }) : '';
        const item = elementOf('li', { draggable: 'true', 'data-variable': String(i) },
          elementOf('span', { class: 'name' }, name, inCaption),
          buttonOf('Up', `Move ${name} up`, `up-${i}`, () => this.move(i, side, at - 1, 'up')),
          buttonOf('Down', `Move ${name} down`, `down-${i}`, () => this.move(i, side, at + 1, 'down')),
          buttonOf(`To ${other}`, `Move ${name} to the ${other}`, `side-${i}`,
            () => this.move(i, other, view[other].length, `to the ${other}`)));
        item.querySelector(`[data-key="up-${i}"]`).disabled = at === 0;
        item.querySelector(`[data-key="down-${i}"]`).disabled = at === view[side].length - 1;
        item.addEventListener('dragstart', (event) => {
          this.dragged = i;
          event.dataTransfer.setData('text/plain', name);
          event.dataTransfer.effectAllowed = 'move';
        });
        list.append(item);
      });
      list.addEventListener('dragover', (event) => {
        if (this.dragged === null) return;
        event.preventDefault();
        event.dataTransfer.dropEffect = 'move';
      });
      list.addEventListener('drop', (event) => {
        if (this.dragged === null) return;
        event.preventDefault();
        const dragged = this.dragged;
        this.dragged = null;
        // Dropped on a variable: before it; elsewhere in the list: last.
        const target = event.target.closest('li');
        const others = view[side].filter((v) => v !== dragged);
        const at = target ? others.indexOf(Number(target.dataset.variable)) : others.length;
        this.move(dragged, side, at < 0 ? others.length : at, view[side].includes(dragged) ? `within the ${side}` : `to the ${side}`);
      });
      list.addEventListener('dragend', () => {
        this.dragged = null;
      });
      return elementOf('div', { class: 'side' }, elementOf('h4', { id: `${side}-title`, text: title }), list);
    };
    return elementOf('section', { class: 'pivot', 'aria-labelledby': 'pivot-title' },
      elementOf('h3', { id: 'pivot-title', text: 'Rows and columns' }),
      elementOf('p', { class: 'hint', text: 'Drag a variable to move it, or use its buttons.' }),
      elementOf('div', { class: 'sides' }, sideOf('rows', 'Rows', 'columns'), sideOf('columns', 'Columns', 'rows')),
      buttonOf('Swap rows and columns', 'Swap rows and columns', 'swap',
        () => this.change(swapSides, (next) => `Swapped rows and columns: ${sidesText(table, next)}.`)));
  }

  sortOf() {
    const { view, layout } = this;
    const { columns } = layout;
    const column = elementOf('select', { id: 'sort-column', 'data-key': 'sort-column' },
      new Option('the table\'s own order', ''));
    const shown = Math.min(columns.count, MAX_SORT_COLUMNS);
    for (let c = 0; c < shown; c++) {
      const heading = columns.variables.length
        ? columns.variables.map((_, level) => labelOf(columns, level, c)).join(' · ')
        : 'Value';
      column.append(new Option(heading, String(c)));
    }
    column.value = view.sort && view.sort.column < shown ? String(view.sort.column) : '';
    const direction = elementOf('select', { id: 'sort-direction', 'data-key': 'sort-direction', 'aria-label': 'Sort order' },
      new Option('smallest first', 'ascending'), new Option('largest first', 'descending'));
    direction.value = view.sort?.descending ? 'descending' : 'ascending';
    direction.disabled = !view.sort;
    const sort = () => (column.value === '' ? null : { column: Number(column.value), descending: direction.value === 'descending' });
    const settle = () => {
      clearTimeout(this.sortTimer);
      const chosen = sort();
      // A list drawn over already, or no change: nothing to do.
      if (!column.isConnected || JSON.stringify(chosen) === JSON.stringify(this.view.sort)) return;
      const words = chosen
        ? `Sorted the rows by ${column.selectedOptions[0].text}, ${chosen.descending ? 'largest' : 'smallest'} first.`
        : 'The rows are in the table\'s own order.';
      this.change((now) => ({ ...now, sort: chosen }), () => words);
    };
    // Whether the reader steps through a list by its keys, not choosing
    // from it opened.
    let stepping = false;
    for (const select of [column, direction]) {
      select.addEventListener('change', () => {
        clearTimeout(this.sortTimer);
        if (stepping) this.sortTimer = setTimeout(settle, SORT_SETTLES_MS);
        else settle();
      });
      select.addEventListener('blur', settle);
      select.addEventListener('pointerdown', () => {
        stepping = false;
      });
      select.addEventListener('keydown', (event) => {
        if (event.key === 'Enter') settle();
        else if (event.key !== 'Tab') stepping = true;
      });
    }
    const parts = [
      elementOf('label', { for: 'sort-column', text: 'Sort the rows by the numbers of the column ' }), column, ', ',
      elementOf('label', { for: 'sort-direction', text: 'order ' }), direction,
    ];
    if (columns.count > shown) parts.push(elementOf('span', { class: 'hint', text: ` (the first ${shown} columns)` }));
    parts.push(elementOf('span', { class: 'hint', text: ' Symbols go last.' }));
    return elementOf('section', { class: 'sort', 'aria-label': 'Sort' }, elementOf('p', {}, ...parts));
  }

  choiceOf() {
    const { table, view } = this;
    const section = elementOf('section', { class: 'choose', 'aria-labelledby': 'choose-title' },
      elementOf('h3', { id: 'choose-title', text: 'Values' }));
    table.variables.forEach((variable, i) => {
      const ticked = picksOf(table, view, i).length;
      const count = elementOf('span', { class: 'count', text: countText(ticked, variable.values.length) });
      const summary = elementOf('summary', { 'data-key': `values-${i}` }, `${variable.name}: `, count);
      const details = elementOf('details', { class: 'values', 'data-variable': String(i) }, summary);
      details.open = this.open.has(i);
      details.addEventListener('toggle', () => {
        if (details.open) this.open.add(i);
        else this.open.delete(i);
        if (details.open && details.childElementCount === 1) details.append(...this.valuesOf(i));
      });
      if (details.open) details.append(...this.valuesOf(i));
      section.append(details);
    });
    return section;
  }

  // The filter, all and none, and the list of variable `i`'s values.
  valuesOf(i) {
    const { table } = this;
    const variable = table.variables[i];
    const codes = codesOf(variable);
    const filterId = `filter-${i}`;
    const filter = elementOf('input', { type: 'search', id: filterId, 'data-key': filterId, autocomplete: 'off' });
    filter.value = this.filters.get(i) ?? '';
    const list = elementOf('ul', { class: 'value-list', 'aria-label': `Values of ${variable.name}` });
    const note = elementOf('p', { class: 'hint' });
    const fill = () => {
      const ticked = new Set(picksOf(table, this.view, i));
      const matching = matchingValues(variable, filter.value);
      list.replaceChildren(...matching.slice(0, MAX_LISTED).map((k) => {
        const box = elementOf('input', { type: 'checkbox', 'data-key': `tick-${i}-${k}` });
        box.checked = ticked.has(k);
        box.addEventListener('change', () => {
          const now = new Set(picksOf(table, this.view, i));
          if (box.checked) now.add(k);
          else now.delete(k);
          this.change((view) => withPicks(table, view, i, [...now]), (view) => `${box.checked ? 'Ticked' : 'Unticked'} `
            + `${variable.values[k]} of ${variable.name}: ${countText(picksOf(table, view, i).length, variable.values.length)} ticked.`);
        });
        const text = codes && codes[k] !== variable.values[k] ? `${variable.values[k]} (${codes[k]})` : variable.values[k];
        return elementOf('li', {}, elementOf('label', {}, box, ` ${text}`));
      }));
      note.textContent = matching.length > MAX_LISTED
        ? `Listing ${grouped(MAX_LISTED)} of the ${grouped(matching.length)} that match: filter to find the others.`
        : filter.value ? `${countText(matching.length, variable.values.length)} match.` : '';
    };
    filter.addEventListener('input', () => {
      this.filters.set(i, filter.value);
      fill();
      const matching = matchingValues(variable, filter.value).length;
      this.say(filter.value.trim()
        ? `${countText(matching, variable.values.length)} values of ${variable.name} match "${filter.value.trim()}".`
        : `All ${grouped(variable.values.length)} values of ${variable.name} are listed.`);
    });
    fill();
    // All and none act on the values that the filter lets through.
    const setMatching = (on) => {
      const now = new Set(picksOf(table, this.view, i));
      const matching = matchingValues(variable, filter.value);
      for (const k of matching) {
        if (on) now.add(k);
        else now.delete(k);
      }
      const which = filter.value.trim() ? `the ${grouped(matching.length)} matching values` : 'all values';
      this.change((view) => withPicks(table, view, i, [...now]), (view) => `${on ? 'Ticked' : 'Unticked'} ${which} of `
        + `${variable.name}: ${countText(picksOf(table, view, i).length, variable.values.length)} ticked.`);
    };
    return [
      elementOf('p', { class: 'filter' },
        elementOf('label', { for: filterId, text: `Filter the values of ${variable.name}: ` }), filter, ' ',
        buttonOf('Tick all', `Tick all ${filter.value ? 'matching ' : ''}values of ${variable.name}`, `all-${i}`, () => setMatching(true)),
        ' ',
        buttonOf('Tick none', `Tick none of the ${filter.value ? 'matching ' : ''}values of ${variable.name}`, `none-${i}`,
          () => setMatching(false))),
      note,
      list,
    ];
  }
}
