// Draws a table as HTML: the first variables' values head the rows, the
// others' values head the columns, nested when there are several.
'use strict';

function countOf(variables) {
  return variables.reduce((n, v) => n * v.values.length, 1);
}

function cellOf(tag, text, attributes = {}) {
  const cell = document.createElement(tag);
  cell.textContent = text;
  for (const [key, value] of Object.entries(attributes)) {
    // A span of one is the default; leaving it out keeps the markup plain.
    if (value !== 1) cell.setAttribute(key, value);
  }
  return cell;
}

// Returns a <table> for `table` ({variables: [{name, values}], cells}) with
// its first `stubCount` variables as rows. The cells run row by row: the
// last variable changes fastest, the first slowest.
function drawTable(table, stubCount) {
  const rowVariables = table.variables.slice(0, stubCount);
  const columnVariables = table.variables.slice(stubCount);
  const rows = countOf(rowVariables);
  const columns = countOf(columnVariables);
  // Without row variables a column still holds the heading variables' names.
  const corner = Math.max(rowVariables.length, 1);

  const element = document.createElement('table');
  const head = element.createTHead();
  columnVariables.forEach((variable, level) => {
    const tr = head.insertRow();
    tr.append(cellOf('th', variable.name, { scope: 'row', colspan: corner, class: 'variable' }));
    const span = countOf(columnVariables.slice(level + 1));
    const repeats = countOf(columnVariables.slice(0, level));
    for (let r = 0; r < repeats; r++) {
      for (const value of variable.values) tr.append(cellOf('th', value, { scope: 'col', colspan: span }));
    }
  });
  if (rowVariables.length > 0) {
    const tr = head.insertRow();
    for (const variable of rowVariables) tr.append(cellOf('th', variable.name, { scope: 'col', class: 'variable' }));
    tr.append(cellOf('td', '', { colspan: columns }));
  }

  const body = element.createTBody();
  for (let row = 0; row < rows; row++) {
    const tr = body.insertRow();
    if (rowVariables.length === 0) tr.append(cellOf('td', ''));
    let block = rows;
    for (const variable of rowVariables) {
      // The rows under one value of this variable.
      block /= variable.values.length;
      if (row % block === 0) {
        const value = variable.values[(row / block) % variable.values.length];
        tr.append(cellOf('th', value, { scope: 'row', rowspan: block }));
      }
    }
    for (let column = 0; column < columns; column++) {
      tr.append(cellOf('td', table.cells[row * columns + column], { class: 'number' }));
    }
  }
  return element;
}
