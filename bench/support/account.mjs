// A large account for the benchmarks of the whole client: rooms added through the Matrix API.

import { createHash, randomBytes } from 'node:crypto';
import { setTimeout as sleep } from 'node:timers/promises';
import { launchBrowser, submitLoginForm, WEB_ORIGIN } from '../../e2e/support/web.mjs';

// The front end notifies (and plays a sound) for messages younger than this at sign-in; a grown
// account's messages must be older, as on an account at rest, or the sign-in measures hundreds of
// notifications instead of the list.
const RECENT_MESSAGE_MS = 30_000;
let grownAt = 0;
let seedRooms; // the account's rooms before the benchmark added any

/**
 * Page script: how many conversations the list shows, from the height of its row area (rows are
 * 72 px, section headings 32 px, so the count is exact with at most three headings).
 */
export const LIST_COUNT = `const rows = document.querySelector('.vm-list-rows');
  if (!rows) return 0;
  const height = Math.round(rows.getBoundingClientRect().height);
  for (let headings = 0; headings <= 3; headings++) if ((height - 32 * headings) % 72 === 0) return (height - 32 * headings) / 72;
  return -1;`;

/** The rows of a first screen: what the list shows before it scrolls, or the whole account if smaller. */
export const firstScreen = (total) => Math.min(total, 10);

/** Waits until the last growth's messages no longer count as recent. */
export async function restAfterGrowth() {
  const left = grownAt + RECENT_MESSAGE_MS + 1_000 - Date.now();
  if (left > 0) await sleep(left);
}

const form = (fields) => ({
  method: 'POST',
  redirect: 'manual',
  headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
  body: new URLSearchParams(fields),
});

/**
 * A Matrix session of a new realm user, got as the front end gets one: the identity provider's login
 * form (authorisation code with PKCE), then the backend's exchange of the realm token, which makes the
 * user's Matrix account on first use.
 */
async function newMatrixUser(stack, username) {
  const { password } = await stack.createUser(username);
  const verifier = randomBytes(32).toString('base64url');
  const redirect = `${WEB_ORIGIN}/`;
  const authorize = new URL(`${stack.url}/realms/velmora/protocol/openid-connect/auth`);
  for (const [key, value] of Object.entries({
    client_id: 'velmora-web', redirect_uri: redirect, state: 'bench', nonce: 'bench', response_mode: 'fragment', response_type: 'code',
    scope: 'openid', code_challenge: createHash('sha256').update(verifier).digest('base64url'), code_challenge_method: 'S256',
  })) authorize.searchParams.set(key, value);
  const page = await fetch(authorize, { redirect: 'manual' });
  const cookie = page.headers.getSetCookie().map((c) => c.split(';')[0]).join('; ');
  const html = await page.text();
  const action = html.match(/action="([^"]+)"/)[1].replaceAll('&amp;', '&');
  const csrf = html.match(/name="csrf" value="([^"]+)"/)[1];
  const login = form({ csrf, username, password });
  Object.assign(login.headers, { Cookie: cookie, Origin: stack.url });
  const answer = await fetch(new URL(action, stack.url), login);
  const code = new URLSearchParams(new URL(answer.headers.get('location')).hash.slice(1)).get('code');
  const exchange = form({ code, grant_type: 'authorization_code', client_id: 'velmora-web', redirect_uri: redirect, code_verifier: verifier });
  const realm = await (await fetch(`${stack.url}/realms/velmora/protocol/openid-connect/token`, exchange)).json();
  const session = await fetch(`${stack.url}/api/auth/matrix-token`, { method: 'POST', headers: { Authorization: `Bearer ${realm.access_token}` } });
  if (!session.ok) throw new Error(`matrix-token for ${username}: ${session.status} ${await session.text()}`);
  return session.json();
}

/**
 * `count` new users (member0001, …), each with a Matrix session. On the real stack the homeserver
 * makes the account at its first JWT login, as it does when the backend provisions a session.
 */
export async function extraMembers(stack, count) {
  const sessions = [];
  for (let i = 1; i <= count; i++) {
    const username = `member${String(i).padStart(4, '0')}`;
    sessions.push(stack.kind === 'real' ? await stack.login(username) : await newMatrixUser(stack, username));
  }
  return sessions;
}

/**
 * Grows alice's account to `total` joined rooms (none removed when it holds more), four requests
 * at a time. Each new room has a name and one message; bob joins every other one and sends its
 * message there. With `groups`, the first `groups` rooms the benchmark adds are public and joined
 * by every session of `members`, who never write there. Resolves to the number of joined rooms
 * afterwards.
 */
export async function growAccount(stack, alice, bob, total, { groups = 0, members = [] } = {}) {
  const joined = async () => (await stack.matrix(alice, 'GET', '/joined_rooms')).joined_rooms.length;
  const before = await joined();
  seedRooms ??= before;
  let next = before;
  const worker = async () => {
    while (next < total) {
      const i = next++;
      const withBob = i % 2 === 0;
      const { room_id: roomId } = await stack.matrix(alice, 'POST', '/createRoom', {
        name: `Schaaltest ${String(i).padStart(4, '0')}`,
        preset: 'private_chat',
        ...(withBob ? { invite: ['@bob:velmora.local'] } : {}),
      });
      const room = encodeURIComponent(roomId);
      if (withBob) await stack.matrix(bob, 'POST', `/rooms/${room}/join`, {});
      if (i - seedRooms < groups) {
        await stack.matrix(alice, 'PUT', `/rooms/${room}/state/m.room.join_rules/`, { join_rule: 'public' });
        for (const member of members) await stack.matrix(member, 'POST', `/rooms/${room}/join`, {});
      }
      await stack.matrix(withBob ? bob : alice, 'PUT', `/rooms/${room}/send/m.room.message/scale${i}`, { msgtype: 'm.text', body: `Bericht ${i}` });
    }
  };
  const started = Date.now();
  await Promise.all([worker(), worker(), worker(), worker()]);
  if (next > before) grownAt = Date.now();
  const after = await joined();
  if (after > before) console.log(`  account grown to ${after} conversations (${after - before} rooms in ${((Date.now() - started) / 1000).toFixed(1)} s)`);
  return after;
}

/**
 * Opens a fresh Chromium page on the front end served at WEB_ORIGIN and signs alice in through the
 * login form; resolves once the list shows `total` conversations, with the time from the submit.
 * The caller closes `browser`.
 */
export async function signInChromium(stack, total, timeout) {
  const browser = await launchBrowser();
  const page = await (await browser.newContext({ viewport: { width: 1280, height: 800 } })).newPage();
  try {
    await page.goto(`${WEB_ORIGIN}/`);
    await page.waitForURL((url) => !url.href.startsWith(WEB_ORIGIN), { timeout: 60_000 });
    const submitted = Date.now();
    await submitLoginForm(page, 'alice', stack.password);
    await page.waitForFunction(new Function(`return (() => { ${LIST_COUNT} })() >= ${firstScreen(total)}`), undefined, { timeout, polling: 50 });
    const firstScreenMs = Date.now() - submitted;
    await page.waitForFunction(new Function(`return (() => { ${LIST_COUNT} })() >= ${total}`), undefined, { timeout, polling: 50 });
    return { browser, page, firstScreenMs, signInMs: Date.now() - submitted };
  } catch (error) {
    await browser.close();
    throw error;
  }
}
