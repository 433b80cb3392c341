// Runs every e2e/tests/*.test.mjs in this one process, one after the other (each starts its own
// host, and only one host may run per profile and display at a time). VEXTRAL_E2E_TESTS names
// another folder of tests (the Wayland suite's).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const dir = process.env.VEXTRAL_E2E_TESTS || path.join(path.dirname(fileURLToPath(import.meta.url)), 'tests');
const only = process.argv.slice(2);
const files = fs
  .readdirSync(dir)
  .filter((f) => f.endsWith('.test.mjs'))
  .filter((f) => only.length === 0 || only.some((o) => f.includes(o)))
  .sort();
for (const file of files) {
  await import(path.join(dir, file));
}
