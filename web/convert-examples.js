// Converts table files into a folder with the web build's converter, for
// the site's example page: node convert-examples.js <quorjet_wasm.js> <folder> <table>...
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const [converter, folder, ...tables] = process.argv.slice(2);
require(path.resolve(converter))().then((quorjet) => {
  fs.mkdirSync(folder, { recursive: true });
  for (const table of tables) {
    fs.writeFileSync(path.join(folder, `${path.basename(table)}.js`), quorjet.convertTable(new Uint8Array(fs.readFileSync(table))));
  }
});
