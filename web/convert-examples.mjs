// Converts table files into a folder with the web build's converter for
// Node.js, for the site's example page:
// node convert-examples.mjs <quorjet_wasm.mjs> <folder> <table>...
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [converter, folder, ...tables] = process.argv.slice(2);
const { default: createQuorjet } = await import(pathToFileURL(path.resolve(converter)).href);
const quorjet = await createQuorjet();
fs.mkdirSync(folder, { recursive: true });
for (const table of tables) {
  fs.writeFileSync(path.join(folder, `${path.basename(table)}.js`), quorjet.convertTable(new Uint8Array(fs.readFileSync(table))));
}
