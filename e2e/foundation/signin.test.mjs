// e2e-real
// Sign-in in Debian's Chromium against the local stack and the real one (Keycloak, Synapse, the
// backend): the login page, the provisioned Matrix session, a reload, and sign-out.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { browserJourney, recordMatrixSessions } from '../support/journey.mjs';
import { waitFor } from '../support/wait.mjs';
import { openPage, signIn, submitLoginForm, waitForWorkspace, WEB_ORIGIN, reloadPage } from '../support/web.mjs';

// Short-lived access tokens, so that a renewal happens within a test.
const journey = browserJourney({ accessTokenLifespan: 40 });

/** Statuses of the identity provider's authorization endpoint: 200 is its login form, 302 passes through. */
function recordAuthorizations(page) {
  const statuses = [];
  page.on('response', (response) => {
    if (response.url().includes('/protocol/openid-connect/auth')) statuses.push(response.status());
  });
  return statuses;
}

async function webStorage(page) {
  return page.evaluate(() => {
    const dump = (storage) => Object.fromEntries(Array.from({ length: storage.length }, (_, i) => [storage.key(i), storage.getItem(storage.key(i))]));
    return { local: dump(localStorage), session: dump(sessionStorage) };
  });
}

async function whoami(accessToken) {
  const response = await fetch(`${journey.stack.homeserverUrl}/_matrix/client/v3/account/whoami`, {
    headers: { Authorization: `Bearer ${accessToken}` },
  });
  return { status: response.status, body: await response.json() };
}

test('a new user signs in through the login page, keeps nothing of the Matrix session in storage, and signs out', async () => {
  const user = await journey.stack.createUser('dewi');
  const { context, page, consoleLines } = await openPage(journey.browser);
  const sessions = recordMatrixSessions(page);
  const authorizations = recordAuthorizations(page);
  try {
    await page.goto(`${WEB_ORIGIN}/`);
    // The loading screen shows until the browser leaves for the login page.
    await page.waitForURL((url) => url.href.startsWith(journey.stack.idpUrl), { timeout: 30_000 });
    await submitLoginForm(page, user.username, user.password);
    await waitForWorkspace(page);

    const address = new URL(page.url());
    assert.equal(address.origin, WEB_ORIGIN);
    for (const parameter of ['code', 'state', 'session_state', 'iss']) {
      assert.ok(!address.hash.includes(`${parameter}=`) && !address.searchParams.has(parameter), `${parameter} left in ${address}`);
    }

    await waitFor(() => sessions.length > 0, { message: 'the Matrix session', timeout: 10_000 });
    assert.equal(sessions.length, 1);
    const [session] = sessions;
    assert.equal(session.userId, `@${user.username}:velmora.local`);
    await waitFor(() => consoleLines.some((l) => l.text.startsWith('[Velmora] Keycloak authenticated: ' + user.username)), { message: 'the sign-in log line', timeout: 10_000 });
    assert.equal((await whoami(session.accessToken)).status, 200);

    const storage = await webStorage(page);
    const stored = JSON.stringify(storage);
    for (const secret of [session.accessToken, session.deviceId]) assert.ok(!stored.includes(secret), `${secret} in ${stored}`);
    assert.ok(!Object.keys({ ...storage.local, ...storage.session }).some((key) => key.startsWith('mxjssdk')), stored);

    // A reload passes the identity provider without a form and provisions a new device.
    const formsBefore = authorizations.filter((status) => status === 200).length;
    await reloadPage(page);
    await waitForWorkspace(page);
    assert.equal(authorizations.filter((status) => status === 200).length, formsBefore, 'the login form was shown again');
    await waitFor(() => sessions.length > 1, { message: 'the second Matrix session', timeout: 10_000 });
    assert.equal(sessions.length, 2);
    assert.notEqual(sessions[1].deviceId, session.deviceId);

    // Signing out returns to the login page and ends the Matrix session at the homeserver.
    const current = sessions[1];
    await page.getByRole('button', { name: 'Uitloggen' }).first().click();
    await page.waitForURL((url) => url.href.startsWith(journey.stack.idpUrl), { timeout: 30_000 });
    await page.getByLabel(/gebruikersnaam|username/i).waitFor();
    const rejected = await whoami(current.accessToken);
    assert.equal(rejected.status, 401);
    assert.equal(rejected.body.errcode, 'M_UNKNOWN_TOKEN');
  } finally {
    await context.close();
  }
});

test('the access token is renewed before it runs out, and the backend takes the renewed one', async () => {
  const { context, page } = await openPage(journey.browser);
  const renewals = [];
  page.on('request', (request) => {
    if (request.url().endsWith('/protocol/openid-connect/token') && request.postData()?.includes('grant_type=refresh_token')) renewals.push(request);
  });
  try {
    await signIn(page, { username: 'carol', password: journey.stack.password });
    await waitFor(() => renewals.length > 0, { message: 'a token renewal', timeout: 45_000 });
    const response = await renewals[0].response();
    assert.equal(response.status(), 200);
    const { access_token: renewed } = await response.json();
    const answer = await fetch(`${journey.stack.backendUrl}/api/bridges`, { headers: { Authorization: `Bearer ${renewed}` } });
    assert.equal(answer.status, 200);
    await waitForWorkspace(page);
  } finally {
    await context.close();
  }
});

test('without a Matrix session from the backend the workspace opens without conversations', async () => {
  const { context, page, consoleLines } = await openPage(journey.browser);
  try {
    await page.route('**/api/auth/matrix-token', (route) => route.abort('connectionrefused'));
    await signIn(page, { username: 'alice', password: journey.stack.password });
    const warnings = () => consoleLines.filter((l) => l.type === 'warning').map((l) => l.text);
    await waitFor(() => warnings().some((w) => w.startsWith('[Velmora] Matrix token bridge unavailable:')), { message: 'the bridge warning', timeout: 10_000 });
    await waitFor(() => warnings().includes('[Velmora] Chat will not work. Configure Matrix:AdminToken in .NET API.'), { message: 'the chat warning', timeout: 10_000 });
    assert.ok(!consoleLines.some((l) => l.text.startsWith('[Velmora] Matrix client initialized')));
  } finally {
    await context.close();
  }
});

test('when the identity provider fails, the error screen shows and its retry reloads', async () => {
  const { context, page, consoleLines } = await openPage(journey.browser);
  try {
    // The code exchange after the login form cannot reach the identity provider.
    await page.route('**/protocol/openid-connect/token', (route) => route.abort('connectionrefused'));
    await page.goto(`${WEB_ORIGIN}/`);
    await page.waitForURL((url) => url.href.startsWith(journey.stack.idpUrl), { timeout: 30_000 });
    await submitLoginForm(page, 'bob', journey.stack.password);
    await page.getByRole('heading', { name: 'Authenticatie mislukt' }).waitFor({ timeout: 30_000 });
    await page.getByText('Keycloak authenticatie mislukt').waitFor();
    await waitFor(() => consoleLines.some((l) => l.type === 'error' && l.text.startsWith('[Velmora] Keycloak init failed:')), { message: 'the init failure log line', timeout: 10_000 });

    await page.unroute('**/protocol/openid-connect/token');
    await page.getByRole('button', { name: 'Opnieuw proberen' }).click();
    // The reload starts over and, signed in at the identity provider already, reaches the workspace.
    await waitForWorkspace(page);
  } finally {
    await context.close();
  }
});

test('a stored dark theme is in force on the first frame the front end draws', async () => {
  const { context, page } = await openPage(journey.browser);
  try {
    // Reported through a binding: the front end leaves for the login page right after that frame, which
    // would take a value kept in the page with it.
    let reportFirstFrame;
    const firstFrame = new Promise((resolve) => {
      reportFirstFrame = resolve;
    });
    await context.exposeFunction('reportFirstFrame', (frame) => reportFirstFrame(frame));
    await context.addInitScript(() => {
      if (location.origin !== 'http://127.0.0.1:5173') return;
      localStorage.setItem('velmora_theme', 'dark');
      // Runs when the root view first puts something into #root, before that frame is painted.
      new MutationObserver((_records, observer) => {
        const root = document.getElementById('root');
        if (!root || root.childElementCount === 0) return;
        observer.disconnect();
        window.reportFirstFrame({
          theme: document.documentElement.getAttribute('data-theme'),
          background: getComputedStyle(document.body).backgroundColor,
          loading: root.querySelector('[role="status"]') !== null,
        });
      }).observe(document, { childList: true, subtree: true });
    });
    await page.goto(`${WEB_ORIGIN}/`, { waitUntil: 'commit' });
    const first = await Promise.race([firstFrame, sleep(15_000, undefined, { ref: false }).then(() => assert.fail('the front end drew no frame'))]);
    assert.deepEqual(first, { theme: 'dark', background: 'rgb(15, 23, 42)', loading: true });
  } finally {
    await context.close();
  }
});

test('the theme tokens switch exactly where the dark theme has its own value', async () => {
  const { context, page } = await openPage(journey.browser);
  try {
    // Only the document and its style sheet: without the scripts nothing sends the page away.
    await page.route('**/assets/*.js', (route) => route.abort());
    await page.goto(`${WEB_ORIGIN}/`);
    const tokens = await page.evaluate(() => {
      const read = () => {
        const style = getComputedStyle(document.documentElement);
        const names = new Set();
        for (const sheet of document.styleSheets) {
          for (const rule of sheet.cssRules) {
            if (rule.selectorText === ':root') for (const name of rule.style) if (name.startsWith('--color-')) names.add(name);
          }
        }
        return Object.fromEntries([...names].map((name) => [name, style.getPropertyValue(name).trim()]));
      };
      document.documentElement.setAttribute('data-theme', 'light');
      const light = read();
      document.documentElement.setAttribute('data-theme', 'dark');
      const dark = read();
      document.documentElement.setAttribute('data-theme', 'Dark');
      const other = read();
      return { light, dark, other };
    });
    const changed = Object.keys(tokens.light).filter((name) => tokens.light[name] !== tokens.dark[name]).sort();
    assert.deepEqual(changed, [
      '--color-vm-accent-text', '--color-vm-bg', '--color-vm-border-dark', '--color-vm-bubble-other', '--color-vm-bubble-other-text',
      '--color-vm-bubble-own', '--color-vm-bubble-own-text', '--color-vm-card', '--color-vm-input-bg',
      '--color-vm-new-badge', '--color-vm-surface-dark', '--color-vm-tab-active', '--color-vm-tab-inactive',
      '--color-vm-text-inverse', '--color-vm-text-muted',
    ]);
    assert.deepEqual(tokens.other, tokens.light);
    // The accent darkened until white on it reads at 4.5:1; as text it is --color-vm-accent-text.
    assert.equal(tokens.light['--color-vm-blue'], '#2e6ad8');
    assert.equal(tokens.dark['--color-vm-bg'], '#0f172a');
    assert.equal(Object.keys(tokens.light).length, 19 + 23);
  } finally {
    await context.close();
  }
});
