// Compressed size of every file of the built front end (frontend/dist), as the desktop executable
// carries them: Brotli at the highest quality. Gzip is shown for comparison with other tools.
// Usage: npm run build && node bench/bundle-size.mjs
import { readdir, readFile } from 'node:fs/promises';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const DIST = fileURLToPath(new URL('../frontend/dist', import.meta.url));
const TABLE_GOAL = 1_500_000;
const ENTRY_GOAL = 150_000;

async function filesUnder(dir) {
  const entries = await readdir(dir, { withFileTypes: true });
  const nested = await Promise.all(
    entries.map((entry) => (entry.isDirectory() ? filesUnder(join(dir, entry.name)) : [join(dir, entry.name)])),
  );
  return nested.flat();
}

const html = await readFile(join(DIST, 'index.html'), 'utf8');
const entryName = /<script type="module"[^>]*src="\/([^"]+)"/.exec(html)?.[1];

const rows = [];
for (const file of (await filesUnder(DIST)).sort()) {
  const bytes = await readFile(file);
  const brotli = brotliCompressSync(bytes, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
  }).length;
  rows.push({ path: relative(DIST, file), raw: bytes.length, brotli, gzip: gzipSync(bytes, { level: 9 }).length });
}

const kb = (n) => (n / 1000).toFixed(1);
console.log('| file | raw kB | brotli kB | gzip kB |');
console.log('|---|---:|---:|---:|');
for (const row of rows) {
  const mark = row.path === entryName ? ' (entry)' : '';
  console.log(`| ${row.path}${mark} | ${kb(row.raw)} | ${kb(row.brotli)} | ${kb(row.gzip)} |`);
}
const total = rows.reduce((sum, row) => ({ raw: sum.raw + row.raw, brotli: sum.brotli + row.brotli, gzip: sum.gzip + row.gzip }), { raw: 0, brotli: 0, gzip: 0 });
console.log(`| **all ${rows.length} files** | ${kb(total.raw)} | ${kb(total.brotli)} | ${kb(total.gzip)} |`);

const entry = rows.find((row) => row.path === entryName);
console.log(`\nwhole table: ${kb(total.brotli)} kB Brotli (goal < ${kb(TABLE_GOAL)} kB): ${total.brotli < TABLE_GOAL ? 'met' : 'MISSED'}`);
console.log(`entry chunk: ${entry ? kb(entry.brotli) : '?'} kB Brotli (goal < ${kb(ENTRY_GOAL)} kB): ${entry && entry.brotli < ENTRY_GOAL ? 'met' : 'MISSED'}`);
