// Shared browser-side helpers for end-to-end tests: serve the built front end on
// http://127.0.0.1:5173 and drive Debian's Chromium against it.
import { createServer } from 'node:http';
import { createReadStream } from 'node:fs';
import { stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const WEB_ORIGIN = 'http://127.0.0.1:5173';
// The real-stack run builds the front end with that stack's addresses into a folder of its own.
const DIST = resolve(process.env.VELMORA_E2E_DIST ?? fileURLToPath(new URL('../../frontend/dist', import.meta.url)));

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.wasm': 'application/wasm',
  '.woff2': 'font/woff2',
  '.mp3': 'audio/mpeg',
};

async function fileFor(urlPath, root) {
  let decoded;
  try {
    decoded = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  const candidate = normalize(join(root, decoded));
  // Never serve outside the bundle, whatever "..", encoded or not, the path holds.
  if (candidate !== root && !candidate.startsWith(root + sep)) return null;
  try {
    const info = await stat(candidate);
    return info.isFile() ? candidate : null;
  } catch {
    return null;
  }
}

/**
 * Serves frontend/dist (or another built page, `root`); any path that is not a file gets index.html, as a single-page host does.
 * Resolves once listening, with `close()`.
 */
export async function serveFrontend({ port = 5173, host = '127.0.0.1', root = DIST } = {}) {
  await stat(join(root, 'index.html')).catch(() => {
    throw new Error('frontend/dist/index.html is missing: run `npm run build` first');
  });
  const server = createServer(async (request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405, { Allow: 'GET, HEAD' }).end();
      return;
    }
    const path = new URL(request.url ?? '/', WEB_ORIGIN).pathname;
    const file = (await fileFor(path, root)) ?? join(root, 'index.html');
    response.writeHead(200, {
      'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream',
      'Cache-Control': 'no-store',
    });
    if (request.method === 'HEAD') response.end();
    else createReadStream(file).pipe(response);
  });
  await new Promise((resolveListen, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolveListen);
  });
  return {
    url: `http://${host}:${port}`,
    close: () => new Promise((done) => server.close(() => done())),
  };
}

/**
 * Debian's Chromium, headless, with a fresh profile. Its fake camera and microphone (a test pattern and a
 * tone) stand in for devices, and their permission is granted without asking, so calls can publish.
 * The media server listens on loopback only, and a test run in a network namespace has no other
 * interface: without loopback among its candidates Chromium's media connection never forms there.
 */
export function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    timeout: 90_000,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--use-fake-device-for-media-stream',
      '--use-fake-ui-for-media-stream',
      '--allow-loopback-in-peer-connection',
    ],
  });
}

/** A page in its own context, collecting the console lines the front end writes. */
export async function openPage(browser, { viewport = { width: 1280, height: 800 } } = {}) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  const consoleLines = [];
  page.on('console', (message) => consoleLines.push({ type: message.type(), text: message.text() }));
  return { context, page, consoleLines };
}

/** Fills the identity provider's login form and submits it. */
export async function submitLoginForm(page, username, password) {
  await page.getByLabel(/gebruikersnaam|username/i).fill(username);
  // The field, not the button beside it that shows the password (Keycloak labels that one too).
  await page.getByLabel(/wachtwoord|password/i).and(page.locator('input')).fill(password);
  await page.getByRole('button', { name: /inloggen|sign in|log in/i }).click();
}

/** The workspace is shown: its sign-out button exists only there. */
export async function waitForWorkspace(page, { timeout = 30_000 } = {}) {
  await page.getByRole('button', { name: 'Uitloggen' }).first().waitFor({ timeout });
}

/**
 * Signs a user in the way a person does: open the front end, get sent to the login page,
 * fill in the form, and come back to the workspace.
 */
export async function signIn(page, { username, password, origin = WEB_ORIGIN }) {
  await page.goto(`${origin}/`);
  await page.waitForURL((url) => !url.href.startsWith(origin), { timeout: 30_000 });
  await submitLoginForm(page, username, password);
  await page.waitForURL((url) => url.href.startsWith(origin), { timeout: 30_000 });
  await waitForWorkspace(page);
}

/**
 * Reloads a page of the front end. The reload's own navigation counts as done once the document
 * arrives: on a signed-in page the front end soon leaves for the identity provider and comes back,
 * which would abort a reload that waits for the load event. Callers wait for what they expect next.
 */
export async function reloadPage(page) {
  await page.reload({ waitUntil: 'commit' });
}
