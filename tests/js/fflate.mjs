// The ZIP library of the XLSX export, from the web build's npm packages
// (npm ci in web/bundler), where the page's Worker has it from the site.

import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import installed from './installed.js';

const bundler = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../web/bundler');
let resolved;
try {
  resolved = createRequire(path.join(bundler, 'package.json')).resolve('fflate');
} catch {
  installed.skip('fflate is not installed: run npm ci in web/bundler');
}

export const fflate = await import(resolved);
