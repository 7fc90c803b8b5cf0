// The real desktop window under Xvfb: identity, size limits, the front end served from the
// executable's own table, and an orderly end. Serving details are checked on the fixture build
// (the same program around a small fixed table), whose page stays put; the real front end leaves
// for the identity provider as soon as it runs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readFile, readdir } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startDesktop, APP_ORIGIN, DESKTOP_EXECUTABLE } from '../support/desktop.mjs';
import { waitFor } from '../support/wait.mjs';

import { FIXTURE_EXECUTABLE, FIXTURE_DIST } from './fixture.mjs';

const IDP_URL = process.env.VELMORA_IDP_URL ?? 'http://127.0.0.1:8008';

// The X window of the shell, found by its class (the application id) and its title.
function nativeWindow() {
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' });
  const line = tree.split('\n').find((l) => l.includes('("eu.ostrel.velmora"') && l.includes('Veilig communiceren'));
  assert.ok(line, `no Velmora window in\n${tree}`);
  const id = line.trim().split(/\s+/)[0];
  const props = execFileSync('xprop', ['-id', id, '_NET_WM_NAME', 'WM_CLASS', 'WM_WINDOW_ROLE', 'WM_NORMAL_HINTS', '_NET_WM_ICON'], {
    encoding: 'utf8',
  });
  return { id, props };
}

async function distFiles(dir = FIXTURE_DIST, prefix = '') {
  const out = [];
  for (const entry of await readdir(dir, { withFileTypes: true })) {
    const path = `${prefix}/${entry.name}`;
    if (entry.isDirectory()) out.push(...(await distFiles(join(dir, entry.name), path)));
    else out.push(path);
  }
  return out;
}

let desktop;
before(async () => {
  desktop = await startDesktop({ waitForApp: false });
});
after(async () => {
  await desktop?.kill();
});

test('the main window carries the configured identity, size and icon', async () => {
  assert.deepEqual(
    { width: (await desktop.windowRect()).width, height: (await desktop.windowRect()).height },
    { width: 1280, height: 800 },
  );
  const { props } = nativeWindow();
  assert.match(props, /_NET_WM_NAME\(UTF8_STRING\) = "Velmora — Veilig communiceren"/);
  assert.match(props, /WM_CLASS\(STRING\) = "eu\.ostrel\.velmora"/);
  assert.match(props, /WM_WINDOW_ROLE\(STRING\) = "main"/);
  assert.match(props, /program specified minimum size: 800 by 600/);
  assert.match(props, /Icon \(32 x 32\)/);
});

test('shrinking the window stops at 800 × 600', async () => {
  await desktop.setWindowRect({ width: 500, height: 400 });
  const shrunk = await desktop.windowRect();
  assert.deepEqual([shrunk.width, shrunk.height], [800, 600]);
  await desktop.setWindowRect({ width: 1000, height: 700 });
  const grown = await desktop.windowRect();
  assert.deepEqual([grown.width, grown.height], [1000, 700]);
  await desktop.setWindowRect({ width: 1280, height: 800 });
});

test('the front end starts from the asset table and signs in at the identity provider', async () => {
  // Its entry module ran in a secure context: it sends the window to the identity provider with
  // a PKCE challenge (Web Crypto) and the application origin as the return address.
  const url = await desktop.waitFor(
    async () => {
      const current = await desktop.url();
      return current.startsWith(IDP_URL) ? current : null;
    },
    { timeout: 30000, message: 'the sign-in redirect' },
  );
  const query = new URL(url).searchParams;
  assert.equal(query.get('redirect_uri'), `${APP_ORIGIN}/`);
  assert.equal(query.get('code_challenge_method'), 'S256');
});

// The web content processes of a window, each with its pid and its parent's command name; waits
// for the first, which a window just started may not have spawned yet.
function webProcessesOf(window) {
  return waitFor(
    () => {
      const ps = execFileSync('ps', ['-eo', 'pid=,ppid=,comm='], { encoding: 'utf8' })
        .trim()
        .split('\n')
        .map((l) => l.trim().split(/\s+/));
      const byPid = new Map(ps.map(([pid, ppid, comm]) => [pid, { ppid, comm }]));
      const mine = (pid) => {
        for (let p = pid; p && p !== '1'; p = byPid.get(p)?.ppid) if (p === String(window.driver.pid)) return true;
        return false;
      };
      const found = ps.filter(([pid, , comm]) => comm.startsWith('WebKitWebProces') && mine(pid));
      return found.length > 0 && found.map(([pid, ppid]) => ({ pid, parent: byPid.get(ppid)?.comm }));
    },
    { message: 'a web content process of the window' },
  );
}

test('the web content runs in the sandbox', async () => {
  // Every web content process of this shell runs under bubblewrap.
  for (const { parent } of await webProcessesOf(desktop)) assert.equal(parent, 'bwrap');
});

test("the web content gets the window's script heap budget unless the user set one", async () => {
  const budgetOf = async (window) => {
    const budgets = [];
    for (const { pid } of await webProcessesOf(window)) {
      const environment = (await readFile(`/proc/${pid}/environ`, 'utf8')).split('\0');
      budgets.push(environment.find((v) => v.startsWith('JSC_forceRAMSize='))?.split('=')[1]);
    }
    return [...new Set(budgets)];
  };
  assert.deepEqual(await budgetOf(desktop), ['536870912']);
  const own = await startDesktop({ waitForApp: false, env: { JSC_forceRAMSize: '2147483648' } });
  try {
    assert.deepEqual(await budgetOf(own), ['2147483648']);
  } finally {
    await own.kill();
  }
});

test('closing the window ends the program with exit status 0', async () => {
  const { status } = await desktop.close();
  assert.equal(status, 0, desktop.output());
});

test('without a display the program stops with the framework error and status 101', () => {
  const env = { ...process.env, HOME: process.env.HOME ?? '/tmp' };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const run = spawnSync(DESKTOP_EXECUTABLE, [], { env, encoding: 'utf8', timeout: 30000 });
  assert.equal(run.status, 101, run.stderr);
  assert.match(run.stderr, /^error while running Velmora desktop: cannot open the display$/m);
});

test('the fixture build serves every table file byte for byte with its media type and policy', async () => {
  const fixture = await startDesktop({ executable: FIXTURE_EXECUTABLE });
  try {
    assert.equal(await fixture.url(), `${APP_ORIGIN}/`);
    // The module script ran.
    await fixture.waitFor(() => fixture.execute('return document.getElementById("root").textContent === "fixture loaded"'));
    for (const path of await distFiles()) {
      const served = await fixture.executeAsync(
        `const done = arguments[arguments.length - 1];
         fetch(encodeURI(arguments[0])).then(async (r) => {
           const bytes = await r.arrayBuffer();
           const digest = Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', bytes)), (b) => b.toString(16).padStart(2, '0')).join('');
           done({ status: r.status, type: r.headers.get('content-type'), csp: r.headers.get('content-security-policy'), size: bytes.byteLength, digest });
         }).catch((e) => done({ error: String(e) }));`,
        path,
      );
      assert.equal(served.status, 200, `${path}: ${served.error ?? served.status}`);
      const expected = await readFile(join(FIXTURE_DIST, path));
      assert.deepEqual([served.size, served.digest], [expected.length, createHash('sha256').update(expected).digest('hex')], path);
      const type = {
        '.html': 'text/html; charset=utf-8',
        '.js': 'text/javascript; charset=utf-8',
        '.css': 'text/css; charset=utf-8',
        '.json': 'application/json; charset=utf-8',
        '.svg': 'image/svg+xml; charset=utf-8',
        '.txt': 'text/plain; charset=utf-8',
        '.wasm': 'application/wasm',
      }[path.slice(path.lastIndexOf('.'))];
      assert.equal(served.type, type, path);
      assert.equal(served.csp !== null, path.endsWith('.html'), `${path}: policy only on documents`);
    }
    // Any other path is the document (no client-side routes), and WebAssembly compiles while
    // streaming, which needs the media type in the response headers.
    const other = await fixture.executeAsync(`const done = arguments[0];
      Promise.all([fetch('/settings').then((r) => r.text()),
                   WebAssembly.compileStreaming(fetch('/assets/mod-1.wasm')).then((m) => m instanceof WebAssembly.Module, (e) => String(e))])
        .then(done);`);
    assert.deepEqual(other, [await readFile(join(FIXTURE_DIST, 'index.html'), 'utf8'), true]);

    const page = await fixture.execute(
      'return { secure: window.isSecureContext, subtle: typeof crypto.subtle?.digest, origin: location.origin }',
    );
    assert.deepEqual(page, { secure: true, subtle: 'function', origin: APP_ORIGIN });
    const blocked = await fixture.executeAsync(`
      const done = arguments[0];
      window.__inlineRan = false;
      document.addEventListener('securitypolicyviolation', (e) => done({ directive: e.effectiveDirective, ran: window.__inlineRan }), { once: true });
      const s = document.createElement('script');
      s.textContent = 'window.__inlineRan = true';
      document.body.append(s);
      setTimeout(() => done({ directive: null, ran: window.__inlineRan }), 2000);`);
    assert.deepEqual(blocked, { directive: 'script-src-elem', ran: false });
    assert.equal((await fixture.close()).status, 0);
  } finally {
    await fixture.kill();
  }
});
