// Declarations as the sandboxed frame sends them: texts, numbers and
// nones as they are, and each list packed, its items' texts as one text
// and their lengths, which crosses between threads many times faster than
// the list. The page's XLSX Worker gets them so too.

// The frame is code of the page's own, but its reply comes from where the
// table's script ran: each part is checked for the shape the frame sends,
// and anything else is no reply (a TypeError).
export const notAReply = () => {
  throw new TypeError('not a reply of the sandbox');
};
export const isRecord = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// A list as the sandbox sends it (its items' texts one after another, and
// each item's length, -1 for none) made a list again.
function unpackedList(packed) {
  const { texts, lengths } = packed;
  if (typeof texts !== 'string' || !(lengths instanceof Int32Array)) notAReply();
  const items = new Array(lengths.length);
  let at = 0;
  for (let k = 0; k < lengths.length; k++) {
    const length = lengths[k];
    if (length < -1) notAReply();
    items[k] = length < 0 ? null : texts.slice(at, at + length);
    at += Math.max(length, 0);
  }
  if (at !== texts.length) notAReply();
  return items;
}

// One declaration: a text, a number, none, or a packed list.
function declarationValue(value) {
  if (value === null || typeof value === 'string' || typeof value === 'number') return value;
  return isRecord(value) ? unpackedList(value) : notAReply();
}

function declarationFieldsOf(fields) {
  if (fields === null) return null;
  if (!isRecord(fields)) notAReply();
  return Object.fromEntries(Object.entries(fields).map(([key, value]) => [key, declarationValue(value)]));
}

// Declarations as the sandbox sends them ({globals, vars}, each list
// packed) made lists again; a TypeError where they are not of that shape.
export function unpackedDeclarations(declared) {
  if (!isRecord(declared) || !(declared.vars === null || Array.isArray(declared.vars))) notAReply();
  return { globals: declarationFieldsOf(declared.globals), vars: declared.vars && declared.vars.map(declarationFieldsOf) };
}

// A list of texts and nones packed as the sandbox packs it.
function packedList(items) {
  const lengths = new Int32Array(items.length);
  items.forEach((item, k) => {
    lengths[k] = item === null ? -1 : item.length;
  });
  return { texts: items.join(''), lengths };
}

const packedFieldsOf = (fields) => fields
  && Object.fromEntries(Object.entries(fields).map(([key, value]) => [key, Array.isArray(value) ? packedList(value) : value]));

// Declarations packed as the sandbox sends them, for a Worker of the page,
// which unpackedDeclarations makes them again: a list of 100,000 texts
// crosses to it in milliseconds as one text, and in a tenth of a second in
// WebKit as a list.
export function packedDeclarations({ globals, vars }) {
  return { globals: packedFieldsOf(globals), vars: vars && vars.map(packedFieldsOf) };
}

