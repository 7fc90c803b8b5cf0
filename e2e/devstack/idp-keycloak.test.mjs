// The real keycloak-js 26.2.0 in Debian's Chromium against the local stack's realm: sign in with
// PKCE S256 through the login form, use the token at the backend, renew it, pass through on a
// reload thanks to the SSO session, and sign out.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { startStack, STACK_URL, WEB_ORIGIN } from '../support/stack.mjs';
import { launchBrowser, submitLoginForm, reloadPage } from '../support/web.mjs';

const KEYCLOAK_JS = fileURLToPath(new URL('../../node_modules/keycloak-js/lib/keycloak.js', import.meta.url));

// The adapter configured as the desktop client configures it.
const PAGE = `<!doctype html><html lang="nl"><head><meta charset="utf-8"><title>keycloak-js</title></head><body>
<script type="module">
import Keycloak from '/keycloak.js';
const kc = new Keycloak({ url: ${JSON.stringify(STACK_URL)}, realm: 'velmora', clientId: 'velmora-web' });
window.kc = kc;
kc.init({ onLoad: 'login-required', checkLoginIframe: false, pkceMethod: 'S256' })
  .then((ok) => { window.signedIn = ok; }, (error) => { window.initError = JSON.stringify(error ?? null); });
</script></body></html>`;

let stack;
let site;
let browser;

before(async () => {
  stack = await startStack({ args: ['--access-token-lifetime', '60'] });
  const script = await readFile(KEYCLOAK_JS);
  site = createServer((request, response) => {
    const path = new URL(request.url, WEB_ORIGIN).pathname;
    if (path === '/keycloak.js') response.writeHead(200, { 'Content-Type': 'text/javascript' }).end(script);
    else response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(PAGE);
  });
  await new Promise((listening) => site.listen(5173, '127.0.0.1', listening));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await new Promise((closed) => (site ? site.close(closed) : closed()));
  await stack?.stop();
});

const signedIn = (page) => page.waitForFunction(() => window.signedIn === true || window.initError, null, { timeout: 20_000 })
  .then(() => page.evaluate(() => window.initError ?? null))
  .then((error) => assert.equal(error, null, `keycloak-js init failed: ${error}`));

async function callBackend(page, path) {
  return page.evaluate(async ([url, p]) => {
    const response = await fetch(url + p, { method: 'POST', headers: { Authorization: `Bearer ${window.kc.token}` } });
    return { status: response.status, body: await response.json() };
  }, [STACK_URL, path]);
}

test('keycloak-js signs in with PKCE, renews its token and signs out', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  const authorizeRequests = [];
  page.on('request', (r) => { if (r.url().includes('/protocol/openid-connect/auth')) authorizeRequests.push(new URL(r.url())); });

  // Sign in: the adapter sends the browser to the realm's login page.
  await page.goto(`${WEB_ORIGIN}/start?x=1`);
  await page.waitForURL((url) => url.href.startsWith(`${STACK_URL}/realms/velmora/`), { timeout: 20_000 });
  assert.equal(authorizeRequests[0].searchParams.get('code_challenge_method'), 'S256');
  await submitLoginForm(page, 'alice', 'wrong password');
  await page.getByText('Ongeldige gebruikersnaam of wachtwoord.').waitFor();
  await submitLoginForm(page, 'alice', stack.password);
  await signedIn(page);
  assert.equal(page.url(), `${WEB_ORIGIN}/start?x=1`, 'the answer is removed from the address');
  const first = await page.evaluate(() => ({
    token: window.kc.token, refresh: window.kc.refreshToken, user: window.kc.tokenParsed.preferred_username,
    nonce: window.kc.idTokenParsed.nonce,
  }));
  assert.equal(first.user, 'alice');
  assert.ok(first.nonce, 'the nonce came back in the ID token');

  // The token opens the backend (cross-origin, with the bearer header).
  const session = await callBackend(page, '/api/auth/matrix-token');
  assert.equal(session.status, 200);
  assert.equal(session.body.userId, '@alice:velmora.local');

  // Renew: a refresh_token grant with credentials, answered for this origin.
  assert.equal(await page.evaluate(() => window.kc.updateToken(-1)), true);
  const renewed = await page.evaluate(() => ({ token: window.kc.token, refresh: window.kc.refreshToken }));
  assert.notEqual(renewed.token, first.token);
  assert.notEqual(renewed.refresh, first.refresh, 'the refresh token rotates');
  assert.equal((await callBackend(page, '/api/auth/matrix-token')).status, 200);
  // The replaced refresh token is dead.
  const replay = await fetch(`${STACK_URL}/realms/velmora/protocol/openid-connect/token`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ grant_type: 'refresh_token', client_id: 'velmora-web', refresh_token: first.refresh }),
  });
  assert.equal(replay.status, 400);
  assert.equal((await replay.json()).error, 'invalid_grant');
  // ...and reusing it ended the session, as a stolen refresh token must.
  assert.equal(await page.evaluate(() => window.kc.updateToken(-1).then(() => 'renewed', () => 'refused')), 'refused');

  // The refused renewal cleared the tokens, and with login-required the adapter goes straight back
  // to the realm. Sign in again, then a reload passes through on the SSO session without the form.
  await page.waitForURL((url) => url.href.startsWith(`${STACK_URL}/realms/velmora/`), { timeout: 20_000 });
  await submitLoginForm(page, 'alice', stack.password);
  await signedIn(page);
  await reloadPage(page);
  await signedIn(page);
  assert.equal(await page.evaluate(() => window.kc.tokenParsed.preferred_username), 'alice');
  const lastRefresh = await page.evaluate(() => window.kc.refreshToken);

  // Sign out as the client does: back to its own origin, where login-required sends it to the form.
  await page.evaluate((origin) => window.kc.logout({ redirectUri: origin }), WEB_ORIGIN);
  await page.getByRole('button', { name: 'Inloggen' }).waitFor({ timeout: 20_000 });
  assert.ok(page.url().startsWith(`${STACK_URL}/realms/velmora/protocol/openid-connect/auth`));
  const afterLogout = await fetch(`${STACK_URL}/realms/velmora/protocol/openid-connect/token`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ grant_type: 'refresh_token', client_id: 'velmora-web', refresh_token: lastRefresh }),
  });
  assert.equal(afterLogout.status, 400, 'the signed-out session cannot be renewed');
  await context.close();
});
