#!/usr/bin/env node
// The quorjet command: converts every table file of the current folder into
// its script, as the native program does, through Node.js's file system.
'use strict';

require('../lib/quorjet_node.js');
