// Backend calls after the identity provider has renewed the sign-in's access token: the stack hands
// out tokens that live 40 s (the front end renews 30 s before expiry), so the token the user signed in
// with has expired by the time the bridges are used here.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { browserJourney } from '../support/journey.mjs';
import { waitFor } from '../support/wait.mjs';

const TOKEN_LIFETIME_S = 40;
const journey = browserJourney({ stackArgs: ['--access-token-lifetime', String(TOKEN_LIFETIME_S), '--bridge-pairing-delay', '600000'] });

/** Every backend request of the page with the bearer it carried and the status it got. */
function recordBackendCalls(page) {
  const calls = [];
  page.on('response', (response) => {
    const url = new URL(response.url());
    if (!url.pathname.startsWith('/api/')) return;
    const bearer = response.request().headers().authorization?.replace(/^Bearer /, '');
    calls.push({ path: url.pathname, method: response.request().method(), status: response.status(), bearer });
  });
  return calls;
}

/** The access tokens the identity provider issued to the page, first the sign-in's, then each renewal's. */
function recordIssuedTokens(page) {
  const tokens = [];
  page.on('response', async (response) => {
    if (!response.url().endsWith('/protocol/openid-connect/token') || !response.ok()) return;
    const { access_token: token } = await response.json();
    tokens.push(token);
  });
  return tokens;
}

test('linked accounts, pairing and external conversations keep working once the sign-in token has expired', async () => {
  const { page, consoleLines, close } = await journey.signedIn('alice');
  const calls = recordBackendCalls(page);
  const tokens = recordIssuedTokens(page);
  try {
    // Outlive the sign-in token; the identity provider renews it meanwhile.
    await sleep((TOKEN_LIFETIME_S + 5) * 1000);
    await waitFor(() => tokens.length > 0, { message: 'a token renewal', timeout: 20_000 });
    const afterExpiry = calls.length;

    // The external contact dialog lists the bridges and registers the new conversation.
    await page.getByRole('button', { name: 'Extern contact' }).first().click();
    const dialog = page.getByRole('dialog', { name: 'Extern contact' });
    await dialog.getByRole('button', { name: /WhatsApp/ }).click({ timeout: 15_000 });
    await dialog.getByLabel('Contact ID').fill('+31687654321');
    await dialog.getByLabel(/Weergavenaam/).fill('Piet Peters');
    await dialog.getByRole('button', { name: 'Start gesprek' }).click();
    await dialog.waitFor({ state: 'detached', timeout: 15_000 });
    // The list marks the room only once the backend has registered it and reports it as a bridge room.
    await page.locator('.vm-item-main', { hasText: 'Piet Peters' }).locator('.vm-platform-mark', { hasText: 'WA' }).waitFor({ timeout: 20_000 });

    // Settings: the linked accounts load, and pairing starts and shows its code.
    await page.getByRole('button', { name: 'alice', exact: true }).click();
    await page.getByRole('region', { name: 'Instellingen' }).waitFor();
    const whatsApp = page.locator('.vm-bridge-row[data-platform="WhatsApp"]');
    await whatsApp.getByText('Niet gekoppeld').waitFor({ timeout: 15_000 });
    await whatsApp.getByRole('button', { name: 'Koppelen' }).click();
    const pairing = page.getByRole('dialog', { name: 'WhatsApp koppelen' });
    await pairing.getByRole('button', { name: 'Koppelen' }).click();
    await pairing.getByRole('img', { name: 'WhatsApp koppelen' }).waitFor({ timeout: 15_000 });

    assert.deepEqual(calls.filter((call) => call.status === 401), [], 'no backend call was refused');
    const bridgeCalls = calls.slice(afterExpiry).filter((call) => call.path.startsWith('/api/bridges'));
    const paths = new Set(bridgeCalls.map((call) => `${call.method} ${call.path.replace(/\/bridges\/[^/]+\/rooms$/, '/bridges/{id}/rooms')}`));
    for (const expected of ['GET /api/bridges', 'POST /api/bridges/{id}/rooms', 'GET /api/bridges/connections', 'POST /api/bridges/pairing/start']) {
      assert.ok(paths.has(expected), `${expected} was made: ${[...paths].join(', ')}`);
    }
    for (const call of bridgeCalls) assert.ok(tokens.includes(call.bearer), `${call.method} ${call.path} carried a renewed token`);
    assert.ok(!consoleLines.some((line) => /Invalid or expired token/.test(line.text)), 'no expired-token error was logged');
  } finally {
    await close();
  }
});
