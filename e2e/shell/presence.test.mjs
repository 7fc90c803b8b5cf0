// The desktop window's presence outside its own area, on a private session bus with stand-in
// desktop services: system notifications (without the message for a conversation classified at
// ordinal 5), a click on one opening its conversation, the launcher badge with the number of
// unread conversations, and the urgency hint for a mention while another window has the focus (and
// its end once the window has the focus again).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { signInDesktop, startDesktop } from '../support/desktop.mjs';
import { startSessionBus } from '../support/session_bus.mjs';
import { startStack } from '../support/stack.mjs';
import { waitFor } from '../support/wait.mjs';

const run = promisify(execFile);
const GROUP = 'Projectteam Digitale Overheid';
const SECRET = 'Crisisteam Stg. Geheim';

let stack;
let alice;
before(async () => {
  stack = await startStack();
  alice = await stack.login('alice');
});
after(async () => {
  await stack?.stop();
});

let txn = 0;
function send(roomId, content) {
  txn += 1;
  return stack.matrix(alice, 'PUT', `/rooms/${encodeURIComponent(roomId)}/send/m.room.message/presence${txn}`, content);
}

/** The window's X hints, read as the window manager reads them. */
async function urgencyHintSet() {
  const { stdout: tree } = await run('xwininfo', ['-root', '-tree']);
  const ids = [...tree.matchAll(/^\s*(0x[0-9a-f]+) .*\("eu\.ostrel\.velmora" /gm)].map((m) => m[1]);
  for (const id of ids) {
    const { stdout } = await run('xprop', ['-id', id, 'WM_HINTS']);
    if (/urgency hint bit is set/i.test(stdout)) return true;
  }
  return false;
}

test('system notifications, their click, the launcher badge and the urgency hint', async () => {
  const bus = await startSessionBus();
  const desktop = await startDesktop({ waitForApp: false, env: bus.env });
  try {
    await signInDesktop(desktop, { stackUrl: stack.url, username: 'carol', password: stack.password });
    // Another application takes the focus: the window stands in the background.
    await bus.focusElsewhere();
    await desktop.waitFor(async () => (await desktop.execute('return document.hasFocus()')) === false, { timeout: 10_000, message: 'the window in the background' });

    // The badge counts unread conversations from the start.
    await bus.waitForEvent((e) => e.event === 'launcher' && e.app_uri === 'application://eu.ostrel.velmora.desktop', { message: 'the first launcher update' });

    // A conversation classified at ordinal 5: the conversation and the sender, never the message.
    await send(await stack.roomNamed(alice, SECRET), { msgtype: 'm.text', body: 'Evacuatieplan fase 2 is goedgekeurd' });
    const secret = await bus.waitForEvent((e) => e.event === 'notify' && e.summary === SECRET, { message: 'the notification of the classified conversation' });
    assert.equal(secret.body, 'Alice de Vries');

    // A mention elsewhere: the preview shows, the badge counts it, and the window asks for attention.
    const group = await stack.roomNamed(alice, GROUP);
    await send(group, {
      msgtype: 'm.text',
      body: 'Carol Bakker, kun jij het verslag nakijken?',
      'm.mentions': { user_ids: ['@carol:velmora.local'] },
    });
    const mention = await bus.waitForEvent((e) => e.event === 'notify' && e.summary === GROUP, { message: 'the mention notification' });
    assert.equal(mention.body, 'Alice de Vries: Carol Bakker, kun jij het verslag nakijken?');
    await waitFor(urgencyHintSet, { message: 'the urgency hint' });
    const badge = await bus.waitForEvent((e) => e.event === 'launcher' && e.count >= 2, { message: 'the badge with both conversations' });
    assert.equal(badge.count_visible, true);

    // A click on the notification opens its conversation.
    bus.click(mention.id);
    await desktop.waitFor(
      () => desktop.execute('return document.querySelector("header.vm-room-header .vm-room-name")?.textContent ?? null'),
      { timeout: 15_000, message: 'the conversation opened by the click' },
    ).then((name) => assert.equal(name, GROUP));
    // The click brought the window forward: with the focus back, the urgency hint is gone.
    await waitFor(async () => !(await urgencyHintSet()), { message: 'the urgency hint cleared' });
  } catch (error) {
    error.message += `\n--- desktop services ---\n${JSON.stringify(bus.events)}\n--- desktop output ---\n${desktop.output()}`;
    throw error;
  } finally {
    await desktop.close();
    await bus.stop();
  }
});
