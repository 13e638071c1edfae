#!/usr/bin/env node
// The quorjet command: converts every table file of the current folder into
// its script, as the native program does, through Node.js's file system.
// The program is the web build's generated script, a CommonJS module to
// Node.js, which runs as it loads.
import '../lib/quorjet_node.cjs';
