// e2e-real
// The sign-in journey in the real desktop window: the login page inside the window, back to the
// application origin, and the workspace; and a large file through the window's upload. On the real
// stack the window is the one built for its addresses (VELMORA_E2E_DESKTOP, set by
// scripts/run-tests.sh e2e-real).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { signInDesktop, startDesktop } from '../support/desktop.mjs';
import { startStack } from '../support/stack.mjs';

let stack;
before(async () => {
  stack = await startStack();
});
after(async () => {
  await stack?.stop();
});

// On the real stack the window built for its addresses.
const DESKTOP_OPTIONS = { waitForApp: false, ...(process.env.VELMORA_E2E_DESKTOP ? { executable: process.env.VELMORA_E2E_DESKTOP } : {}) };

// Signs `username` in through the login page inside the window; resolves to the workspace's sign-out button.
const signIn = (desktop, username) => signInDesktop(desktop, { stackUrl: stack.idpUrl, username, password: stack.password });

// Where the window stood and what the shell and the front end wrote say why a journey stalled.
async function explain(desktop, error) {
  const address = await desktop.url().catch(() => 'unknown');
  const text = await desktop.execute('return document.body?.innerText ?? ""').catch(() => '');
  error.message += `\n--- window at ${address} ---\n${text}\n--- desktop output ---\n${desktop.output()}`;
  return error;
}

test('a user signs in inside the desktop window and reaches the workspace', async () => {
  const desktop = await startDesktop(DESKTOP_OPTIONS);
  try {
    assert.ok(await signIn(desktop, 'carol'));
    const address = await desktop.url();
    assert.ok(!/[#&?](code|state)=/.test(address), address);
    await desktop.waitForOutput(/\[Velmora\] Matrix client initialized with provisioned token:/, { timeout: 15_000 });
  } catch (error) {
    throw await explain(desktop, error);
  } finally {
    await desktop.close();
  }
});

// 40 MB, far past the 1 MiB a request body may have elsewhere; the pattern is cheap to build on
// both sides and no two neighbouring megabytes are alike.
const LARGE_SIZE = 40 * 1024 * 1024;
const LARGE_PATTERN = 'const bytes = new Uint8Array(arguments[0]); for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 31 + (i >>> 20)) & 255;';

test('a 40 MB file goes up through the window and comes back byte for byte', async () => {
  const desktop = await startDesktop(DESKTOP_OPTIONS);
  try {
    await signIn(desktop, 'carol');
    const room = 'Projectteam Digitale Overheid';
    await desktop.waitFor(
      () => desktop.execute('const item = [...document.querySelectorAll(".vm-item-main")].find((e) => e.textContent.includes(arguments[0])); item?.click(); return !!item;', room),
      { timeout: 30_000, message: 'the room in the list' },
    );
    await desktop.find('[data-testid="composer-file"]', { timeout: 20_000 });
    // What choosing a file does: the attachment input gets it and reports the change.
    await desktop.execute(
      `${LARGE_PATTERN}
       const input = document.querySelector('[data-testid="composer-file"]');
       const data = new DataTransfer();
       data.items.add(new File([bytes], 'groot-bestand.bin', { type: 'application/octet-stream' }));
       input.files = data.files;
       input.dispatchEvent(new Event('change', { bubbles: true }));`,
      LARGE_SIZE,
    );
    await desktop.waitFor(
      () => desktop.execute('return [...document.querySelectorAll(".vm-file-box")].some((e) => e.textContent.includes("groot-bestand.bin"))'),
      { timeout: 120_000, message: 'the file row in the timeline' },
    );

    // The stored file, read back through the media download.
    const carol = await stack.login('carol');
    const rooms = await stack.matrix(carol, 'GET', '/joined_rooms');
    let content;
    for (const roomId of rooms.joined_rooms) {
      const page = await stack.matrix(carol, 'GET', `/rooms/${encodeURIComponent(roomId)}/messages?dir=b&limit=20`);
      content ??= page.chunk.find((e) => [e.content?.body, e.content?.filename].includes('groot-bestand.bin'))?.content;
    }
    assert.ok(content?.url, 'the file message');
    const download = await fetch(`${stack.homeserverUrl}/_matrix/client/v1/media/download/${content.url.slice('mxc://'.length)}`, {
      headers: { Authorization: `Bearer ${carol.accessToken}` },
    });
    assert.equal(download.status, 200);
    const received = Buffer.from(await download.arrayBuffer());
    const expected = Buffer.alloc(LARGE_SIZE);
    for (let i = 0; i < LARGE_SIZE; i++) expected[i] = (i * 31 + (i >>> 20)) & 255;
    assert.equal(received.length, LARGE_SIZE);
    assert.equal(createHash('sha256').update(received).digest('hex'), createHash('sha256').update(expected).digest('hex'));
  } catch (error) {
    throw await explain(desktop, error);
  } finally {
    await desktop.close();
  }
});
