#!/usr/bin/env node
// A stand-in for npm's JS entry, for tests: `install -g pnpm` copies the
// fake pnpm (FAKE_NPM_PNPM, else the one beside this file) into the folder
// named by FAKE_NPM_GLOBAL_BIN, as a global install puts pnpm on the
// search path. Every start is
// recorded, one JSON array of its arguments per line, in FAKE_NPM_LOG.
'use strict';
const fs = require('fs');
const path = require('path');

const args = process.argv.slice(2);
if (process.env.FAKE_NPM_LOG) {
  fs.appendFileSync(process.env.FAKE_NPM_LOG, JSON.stringify(args) + '\n');
}
if (args.join(' ') === 'install -g pnpm' && process.env.FAKE_NPM_GLOBAL_BIN) {
  const target = path.join(process.env.FAKE_NPM_GLOBAL_BIN, 'pnpm');
  fs.copyFileSync(process.env.FAKE_NPM_PNPM || path.join(__dirname, 'pnpm'), target);
  fs.chmodSync(target, 0o755);
  process.stdout.write('added 1 package\n');
} else {
  process.stderr.write('unknown command\n');
  process.exit(1);
}
