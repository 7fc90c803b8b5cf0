// A keyboard-only day in Chromium: no mouse event at all, from the login form to the settings. What
// is read back to check the page is read through the document; every action is a key.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { browserJourney } from '../support/journey.mjs';
import { openPage, waitForWorkspace, WEB_ORIGIN } from '../support/web.mjs';

const GROUP = 'Projectteam Digitale Overheid';
const sessions = {};
const journey = browserJourney({
  setUp: async () => {
    sessions.bob = await journey.stack.login('bob');
  },
});

/** A description of the focused element: its tag, role, name and classes. */
const focused = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    return {
      tag: el?.tagName.toLowerCase(),
      label: el?.getAttribute('aria-label') ?? '',
      text: (el?.textContent ?? '').trim().slice(0, 200),
      className: typeof el?.className === 'string' ? el.className : '',
      role: el?.getAttribute('role') ?? '',
      id: el?.id ?? '',
    };
  });

/** Presses Tab until the focused element matches, as a keyboard user does; fails after `max` presses. */
async function tabTo(page, matches, what, { max = 60, back = false } = {}) {
  for (let i = 0; i < max; i++) {
    await page.keyboard.press(back ? 'Shift+Tab' : 'Tab');
    if (matches(await focused(page))) return;
  }
  throw new Error(`${what} not reached within ${max} Tab presses; focus is on ${JSON.stringify(await focused(page))}`);
}

async function arrowTo(page, key, matches, what, max = 40) {
  for (let i = 0; i < max; i++) {
    if (matches(await focused(page))) return;
    await page.keyboard.press(key);
  }
  throw new Error(`${what} not reached with ${key}; focus is on ${JSON.stringify(await focused(page))}`);
}

test('sign in, open a conversation, reply, react, change the classification and open the settings by keyboard alone', async () => {
  const { context, page } = await openPage(journey.browser);
  try {
    let mouse = 0;
    await page.exposeFunction('countMouseEvent', () => { mouse += 1; });
    await page.addInitScript(() => {
      for (const type of ['mousedown', 'mouseup', 'click', 'mousemove', 'pointerdown']) {
        window.addEventListener(type, (event) => {
          if (event.isTrusted && event.detail !== 0) window.countMouseEvent();
        }, true);
      }
    });

    // The login page focuses its user name field.
    await page.goto(`${WEB_ORIGIN}/`);
    await page.waitForURL((url) => url.href.startsWith(journey.stack.url), { timeout: 30_000 });
    await page.waitForFunction(() => document.activeElement?.id === 'username');
    await page.keyboard.type('alice');
    await page.keyboard.press('Tab');
    await page.keyboard.type(journey.stack.password);
    await page.keyboard.press('Enter');
    await waitForWorkspace(page);
    // The list fills in while the first sync is taken in: the arrows go through it once it shows the
    // group, as a keyboard user goes looking for a conversation they can see.
    await page.locator('.vm-item-main', { hasText: GROUP }).waitFor({ timeout: 15_000 });

    // The first stop is the skip link.
    await page.keyboard.press('Tab');
    assert.equal((await focused(page)).className, 'vm-skip-link');

    // Into the list, down to the group with the arrow keys, Enter opens it and the composer takes the focus.
    await tabTo(page, (f) => f.className.includes('vm-item-main'), 'the conversation list');
    await arrowTo(page, 'ArrowDown', (f) => f.text.includes(GROUP), 'the group');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement?.tagName === 'TEXTAREA');

    // A message from Bob arrives; from the timeline the arrow keys reach it, Tab its reply button.
    const groupId = await journey.stack.roomNamed(sessions.bob, GROUP);
    await journey.stack.matrix(sessions.bob, 'PUT', `/rooms/${encodeURIComponent(groupId)}/send/m.room.message/kb1`, { msgtype: 'm.text', body: 'Kun je het rapport sturen?' });
    await page.getByRole('log').getByText('Kun je het rapport sturen?').waitFor({ timeout: 15_000 });
    await tabTo(page, (f) => f.role === 'log', 'the timeline', { back: true });
    await page.keyboard.press('ArrowUp');
    await arrowTo(page, 'ArrowUp', (f) => f.role === 'article' && f.text.includes('Kun je het rapport sturen?'), 'the message');
    await tabTo(page, (f) => f.label === 'Beantwoorden', 'the reply button', { max: 5 });
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement?.tagName === 'TEXTAREA');
    await page.keyboard.type('Komt eraan');
    await page.keyboard.press('Enter');
    const reply = page.getByRole('log').locator('.vm-msg', { hasText: 'Komt eraan' });
    await reply.locator('.vm-reply-quote', { hasText: 'Kun je het rapport sturen?' }).waitFor({ timeout: 15_000 });

    // React to Bob's message: its react button, then the first quick reaction.
    await tabTo(page, (f) => f.role === 'log', 'the timeline', { back: true });
    await page.keyboard.press('ArrowUp');
    await arrowTo(page, 'ArrowUp', (f) => f.role === 'article' && f.text.includes('Kun je het rapport sturen?') && !f.text.includes('Komt eraan'), 'the message again');
    await tabTo(page, (f) => f.label === 'Reageren', 'the react button', { max: 5 });
    await page.keyboard.press('Enter');
    await tabTo(page, (f) => f.label === '👍', 'the quick reaction', { max: 8 });
    await page.keyboard.press('Enter');
    await page.getByRole('log').locator('.vm-msg', { hasText: 'Kun je het rapport sturen?' }).first().locator('.vm-reaction-chip', { hasText: '👍' }).waitFor({ timeout: 15_000 });

    // The classification badge opens its dialog with the focus inside; pick "Intern gebruik" and save.
    await tabTo(page, (f) => f.className.includes('vm-class-badge'), 'the classification badge', { back: true, max: 80 });
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: 'Rubricering instellen' });
    await dialog.waitFor();
    assert.ok(await dialog.evaluate((d) => d.contains(document.activeElement)), 'focus is inside the dialog');
    await tabTo(page, (f) => f.tag === 'input' && f.role === '', 'the first level', { max: 10 });
    await page.keyboard.press('ArrowDown');
    await page.waitForFunction(() => document.activeElement?.getAttribute('aria-labelledby') && document.getElementById(document.activeElement.getAttribute('aria-labelledby'))?.textContent === 'Intern gebruik');
    await tabTo(page, (f) => f.tag === 'button' && f.text === 'Rubricering instellen', 'the save button', { max: 10 });
    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached', timeout: 15_000 });
    await page.locator('header .vm-class-badge', { hasText: 'Intern gebruik' }).waitFor({ timeout: 15_000 });

    // Popups take the focus and give it back to their opener on Escape: the emoji picker, the
    // notification panel and a conversation's "more" menu.
    const insideOf = (selector) => page.evaluate((sel) => !!document.activeElement?.closest(sel), selector);
    await tabTo(page, (f) => f.label === 'Emoji', 'the emoji toggle', { max: 80 });
    await page.keyboard.press('Enter');
    assert.ok(await insideOf('.vm-emoji-picker'), 'focus is in the emoji picker');
    await page.keyboard.press('Tab');
    assert.ok(await insideOf('.vm-emoji-picker'), 'its buttons follow it in the Tab order');
    await page.keyboard.press('Escape');
    assert.equal((await focused(page)).label, 'Emoji');
    assert.equal(await page.locator('.vm-emoji-picker').count(), 0);

    await tabTo(page, (f) => f.className.includes('vm-bell-button'), 'the bell', { back: true, max: 80 });
    await page.keyboard.press('Enter');
    assert.ok(await insideOf('.vm-bell-panel'), 'focus is in the notification panel');
    await page.keyboard.press('Escape');
    assert.ok((await focused(page)).className.includes('vm-bell-button'));
    assert.equal(await page.getByRole('dialog', { name: 'Meldingen' }).count(), 0);

    await tabTo(page, (f) => f.className.includes('vm-item-more'), 'a "more" button', { back: true, max: 80 });
    await page.keyboard.press('Enter');
    assert.equal((await focused(page)).role, 'menuitem');
    await page.keyboard.press('Escape');
    assert.ok((await focused(page)).className.includes('vm-item-more'));


    await tabTo(page, (f) => f.label === '' && f.tag === 'button' && f.text === 'alice', 'the user chip', { back: true, max: 80 });
    await page.keyboard.press('Enter');
    await page.getByRole('region', { name: 'Instellingen' }).waitFor();

    assert.equal(mouse, 0, 'no mouse event reached the page');
  } finally {
    await context.close();
  }
});
