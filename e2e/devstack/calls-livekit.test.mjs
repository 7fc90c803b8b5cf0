// The real livekit-client 2.22.0 in Chromium against the call signalling stand-in: a member with a
// backend-issued token is admitted, recorded, and told plainly that there is no media here; a
// forged token is refused with a readable reason.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { startStack, STACK_URL, WEB_ORIGIN } from '../support/stack.mjs';
import { launchBrowser } from '../support/web.mjs';

const LIVEKIT_JS = fileURLToPath(new URL('../../node_modules/livekit-client/dist/livekit-client.esm.mjs', import.meta.url));
const MEDIA_URL = STACK_URL.replace(/^http/, 'ws');

let stack;
let site;
let browser;

/** An identity-provider access token through the login form, as a browser gets one. */
async function realmToken(username, password) {
  const cookies = new Map();
  const remember = (response) => {
    for (const line of response.headers.getSetCookie()) {
      const [pair] = line.split(';');
      const [name, ...value] = pair.split('=');
      cookies.set(name, value.join('='));
    }
  };
  const cookieHeader = () => [...cookies].map(([k, v]) => `${k}=${v}`).join('; ');
  const verifier = 'v'.repeat(20) + Math.random().toString(36).slice(2).padEnd(40, 'x');
  const { createHash } = await import('node:crypto');
  const challenge = createHash('sha256').update(verifier).digest('base64url');
  const redirect = `${WEB_ORIGIN}/`;
  const auth = new URL(`${STACK_URL}/realms/velmora/protocol/openid-connect/auth`);
  auth.search = new URLSearchParams({
    client_id: 'velmora-web', redirect_uri: redirect, response_type: 'code', response_mode: 'fragment',
    scope: 'openid', state: 's', code_challenge: challenge, code_challenge_method: 'S256',
  });
  const page = await fetch(auth);
  remember(page);
  const html = await page.text();
  const action = html.match(/action="([^"]+)"/)[1].replaceAll('&amp;', '&');
  const csrf = html.match(/name="csrf" value="([^"]+)"/)[1];
  const login = await fetch(STACK_URL + action, {
    method: 'POST',
    redirect: 'manual',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded', Cookie: cookieHeader(), Origin: STACK_URL },
    body: new URLSearchParams({ csrf, username, password }),
  });
  const code = new URLSearchParams(login.headers.get('location').split('#')[1]).get('code');
  const tokens = await fetch(`${STACK_URL}/realms/velmora/protocol/openid-connect/token`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ grant_type: 'authorization_code', client_id: 'velmora-web', code, redirect_uri: redirect, code_verifier: verifier }),
  });
  return (await tokens.json()).access_token;
}

before(async () => {
  stack = await startStack();
  const script = await readFile(LIVEKIT_JS);
  site = createServer((request, response) => {
    if (request.url === '/livekit-client.mjs') response.writeHead(200, { 'Content-Type': 'text/javascript' }).end(script);
    else response.writeHead(200, { 'Content-Type': 'text/html' }).end('<!doctype html><title>calls</title>');
  });
  await new Promise((listening) => site.listen(5173, '127.0.0.1', listening));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await new Promise((closed) => (site ? site.close(closed) : closed()));
  await stack?.stop();
});

/** Connects a livekit-client Room in the page; resolves with how the connection ended. */
async function connect(page, token) {
  return page.evaluate(async ([url, t]) => {
    const { Room } = await import('/livekit-client.mjs');
    const room = new Room();
    try {
      await room.connect(url, t);
      return { connected: true };
    } catch (error) {
      return { connected: false, name: error.name, message: error.message };
    }
  }, [MEDIA_URL, token]);
}

test('livekit-client is admitted with a member token and then told that there is no media', async () => {
  const alice = await stack.login('alice');
  const { room_id: roomId } = await stack.matrix(alice, 'POST', '/createRoom', { name: 'Belronde', preset: 'private_chat' });
  const idp = await realmToken('alice', stack.password);
  const issued = await fetch(`${STACK_URL}/api/livekit/token`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${idp}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ roomId }),
  });
  assert.equal(issued.status, 200);
  const { token, roomName } = await issued.json();

  const page = await (await browser.newContext()).newPage();
  await page.goto(`${WEB_ORIGIN}/`);
  const admitted = await connect(page, token);
  assert.equal(admitted.connected, false);
  assert.match(admitted.message, /Geen media beschikbaar/);

  const seen = await (await fetch(`${STACK_URL}/_devstack/test/calls/connections`)).json();
  assert.equal(seen.length, 1, 'one connection, no retries after the plain refusal');
  assert.deepEqual([seen[0].identity, seen[0].roomId, seen[0].roomName], ['@alice:velmora.local', roomId, roomName]);

  const forged = `${token.split('.').slice(0, 2).join('.')}.AAAA`;
  const refused = await connect(page, forged);
  assert.equal(refused.connected, false);
  assert.match(refused.message, /invalid token/);
  assert.equal((await (await fetch(`${STACK_URL}/_devstack/test/calls/connections`)).json()).length, 1);
});
