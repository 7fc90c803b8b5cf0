// What the desktop window keeps and brings back: local storage across runs, the return from
// the identity provider into the application origin, and files the page offers for download.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdtemp, readFile, readdir, rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDesktop, APP_ORIGIN } from '../support/desktop.mjs';
import { FIXTURE_EXECUTABLE, FIXTURE_IDP_URL } from './fixture.mjs';

const IDP_URL = new URL(FIXTURE_IDP_URL);

test('local storage persists across runs in the data folder of the application id', async () => {
  const home = await mkdtemp(join(tmpdir(), 'velmora-home-'));
  try {
    const first = await startDesktop({ executable: FIXTURE_EXECUTABLE, home });
    await first.execute('localStorage.setItem("velmora_theme", "dark")');
    assert.equal((await first.close()).status, 0);
    assert.ok((await stat(join(home, '.local/share/eu.ostrel.velmora'))).isDirectory());

    const second = await startDesktop({ executable: FIXTURE_EXECUTABLE, home });
    assert.equal(await second.execute('return localStorage.getItem("velmora_theme")'), 'dark');
    assert.equal((await second.close()).status, 0);
  } finally {
    await rm(home, { recursive: true, force: true });
  }
});

test("the identity provider's redirect back into the application origin lands in the window", async () => {
  // Stands in for the identity provider: its authorization endpoint answers with the redirect
  // that ends a sign-in, carrying the result in query and fragment.
  const back = `${APP_ORIGIN}/?state=s1&session_state=x#state=s1&code=abc`;
  const server = createServer((request, response) => {
    if (request.url.startsWith('/realms/velmora/protocol/openid-connect/auth')) {
      response.writeHead(302, { Location: back }).end();
    } else {
      response.writeHead(404).end();
    }
  });
  await new Promise((ok, fail) => server.once('error', fail).listen(Number(IDP_URL.port), IDP_URL.hostname, ok));
  const desktop = await startDesktop({ executable: FIXTURE_EXECUTABLE });
  try {
    await desktop.execute('window.location.href = arguments[0]', new URL('/realms/velmora/protocol/openid-connect/auth?client_id=velmora-web', IDP_URL).href);
    await desktop.waitFor(async () => (await desktop.url()) === back, { message: `the window to load ${back}` });
    await desktop.waitFor(() => desktop.execute('return document.readyState === "complete"'));
    assert.equal(await desktop.execute('return location.hash'), '#state=s1&code=abc');
    assert.deepEqual(await desktop.opened(), []);
  } finally {
    await desktop.kill();
    server.close();
  }
});

test('a file offered by the page is saved in Downloads under a free name', async () => {
  const desktop = await startDesktop({ executable: FIXTURE_EXECUTABLE });
  try {
    const offer = () =>
      desktop.execute(`
        const a = document.createElement('a');
        a.href = URL.createObjectURL(new Blob(['attachment body'], { type: 'application/pdf' }));
        a.download = 'verslag.pdf';
        document.body.append(a);
        a.click();
        a.remove();`);
    const downloads = join(desktop.home, 'Downloads');
    await offer();
    await desktop.waitForOutput(/download saved to \S*verslag\.pdf/);
    await offer();
    await desktop.waitForOutput(/download saved to \S*verslag \(1\)\.pdf/);
    assert.deepEqual((await readdir(downloads)).sort(), ['verslag (1).pdf', 'verslag.pdf']);
    assert.equal(await readFile(join(downloads, 'verslag (1).pdf'), 'utf8'), 'attachment body');
    assert.equal(await desktop.url(), `${APP_ORIGIN}/`);
  } finally {
    await desktop.kill();
  }
});
