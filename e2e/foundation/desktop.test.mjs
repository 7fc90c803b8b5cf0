// The sign-in journey in the real desktop window: the login page inside the window, back to the
// application origin, and the workspace.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { signInDesktop, startDesktop } from '../support/desktop.mjs';
import { startStack } from '../support/stack.mjs';

let stack;
before(async () => {
  stack = await startStack();
});
after(async () => {
  await stack?.stop();
});

test('a user signs in inside the desktop window and reaches the workspace', async () => {
  const desktop = await startDesktop({ waitForApp: false });
  try {
    const signOut = await signInDesktop(desktop, { stackUrl: stack.url, username: 'carol', password: stack.password });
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
