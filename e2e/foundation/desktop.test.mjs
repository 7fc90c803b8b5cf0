// e2e-real
// The sign-in journey in the real desktop window: the login page inside the window, back to the
// application origin, and the workspace. On the real stack the window is the one built for its
// addresses (VELMORA_E2E_DESKTOP, set by scripts/run-tests.sh e2e-real).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { APP_ORIGIN, startDesktop } from '../support/desktop.mjs';
import { startStack } from '../support/stack.mjs';

let stack;
before(async () => {
  stack = await startStack();
});
after(async () => {
  await stack?.stop();
});

// Finds a button by its accessible name, the way a person finds it.
const BUTTON_NAMED = `return [...document.querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') ?? b.textContent).trim() === arguments[0]) ?? null;`;

test('a user signs in inside the desktop window and reaches the workspace', async () => {
  const desktop = await startDesktop({ waitForApp: false, ...(process.env.VELMORA_E2E_DESKTOP ? { executable: process.env.VELMORA_E2E_DESKTOP } : {}) });
  try {
    // The front end sends the window to the identity provider's login page.
    await desktop.waitFor(async () => (await desktop.url()).startsWith(stack.idpUrl), { timeout: 30_000, message: 'the login page' });
    // The form focuses its user name field itself; typing before that happens would send the rest of
    // the keys into whichever field the focus jumps from.
    await desktop.waitFor(() => desktop.execute('return document.activeElement?.id === "username"'), { timeout: 30_000, message: 'the focused login form' });
    await desktop.type(await desktop.find('input[name="username"]'), 'carol');
    await desktop.type(await desktop.find('input[name="password"]'), stack.password);
    await desktop.click(await desktop.find('button[type="submit"]'));

    await desktop.waitFor(async () => (await desktop.url()).startsWith(APP_ORIGIN), { timeout: 30_000, message: 'the way back' });
    const signOut = await desktop.waitFor(() => desktop.execute(BUTTON_NAMED, 'Uitloggen'), { timeout: 30_000, message: 'the workspace' });
    assert.ok(signOut);
    const address = await desktop.url();
    assert.ok(!/[#&?](code|state)=/.test(address), address);
    await desktop.waitForOutput(/\[Velmora\] Matrix client initialized with provisioned token:/, { timeout: 15_000 });
  } catch (error) {
    // Where the window stood and what the shell and the front end wrote say why the journey stalled.
    const address = await desktop.url().catch(() => 'unknown');
    const text = await desktop.execute('return document.body?.innerText ?? ""').catch(() => '');
    error.message += `\n--- window at ${address} ---\n${text}\n--- desktop output ---\n${desktop.output()}`;
    throw error;
  } finally {
    await desktop.close();
  }
});
