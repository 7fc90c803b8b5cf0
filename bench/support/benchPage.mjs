// What the browser benchmarks share: a production build of a benchmark page, a fresh Chromium page
// that serves it from the build folder (nothing else is reachable), and the median.
import { execFileSync } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const REPO = resolve(fileURLToPath(new URL('../..', import.meta.url)));
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml' };

/** Builds the page of `bench/<name>/vite.config.ts` into build/bench-<name>; returns that folder. */
export function buildBenchPage(name) {
  execFileSync('npx', ['vite', 'build', '--logLevel', 'warn', '--config', `bench/${name}/vite.config.ts`], { cwd: REPO, stdio: 'inherit' });
  return join(REPO, `build/bench-${name}`);
}

/**
 * A new page showing `html` of the build folder `out`, once the page has put `ready` on window. The
 * local stack's address is refused: the pages under test make no requests of their own that matter.
 */
export async function openBenchPage(browser, out, html, ready) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.route('http://bench.local/**', async (route) => {
    const path = new URL(route.request().url()).pathname;
    const file = join(out, path === '/' ? html : path);
    if (!file.startsWith(out + sep)) return route.fulfill({ status: 404 });
    try {
      return route.fulfill({ body: await readFile(file), contentType: TYPES[extname(file)] ?? 'application/octet-stream' });
    } catch {
      return route.fulfill({ status: 404 });
    }
  });
  await page.route(/127\.0\.0\.1:8008/, (route) => route.abort());
  await page.goto('http://bench.local/');
  await page.waitForFunction((name) => name in window, ready);
  return page;
}

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}
