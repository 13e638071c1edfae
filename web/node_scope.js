// Put before the converter's code for Node.js, at the top of its ES module:
// that code, emscripten's, loads Node.js's modules with require() and
// starts from its file's folder, __dirname, which only a CommonJS module
// is given.
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const __dirname = fileURLToPath(new URL('.', import.meta.url));
