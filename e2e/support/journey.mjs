// The set-up every browser journey file shares: the stack (the local one, or the real one under
// VELMORA_E2E_STACK=real), the built front end on its web origin and Debian's Chromium, started
// before the file's tests and stopped after them.
//
//   import { browserJourney } from '../support/journey.mjs';
//   const journey = browserJourney({ stackArgs: ['--bridge-pairing-delay', '600000'], setUp: async () => {} });
//   journey.stack, journey.browser                      // within the tests and `setUp`
//   const alice = await journey.signedIn('alice');      // { context, page, consoleLines, userId, close }
//
// Top-level `before` hooks of a file do not wait for each other, so a file's own preparation that needs
// the stack goes in `setUp`, which runs once everything is started.
import { after, before } from 'node:test';
import { startStack } from './stack.mjs';
import { launchBrowser, openPage, serveFrontend, signIn } from './web.mjs';

export function browserJourney({ stackArgs = [], accessTokenLifespan, setUp = async () => {} } = {}) {
  let web;
  const journey = {
    stack: undefined,
    browser: undefined,
    /**
     * A user signed in through the login page on a page of its own browser context; `close` ends the
     * context. Seed users (alice, bob, carol) sign in with the stack's password.
     */
    async signedIn(username, { password = journey.stack.password } = {}) {
      const { context, page, consoleLines } = await openPage(journey.browser);
      await signIn(page, { username, password });
      return { context, page, consoleLines, userId: `@${username}:${journey.stack.serverName}`, close: () => context.close() };
    },
  };

  before(async () => {
    journey.stack = await startStack({ args: stackArgs, accessTokenLifespan });
    web = await serveFrontend();
    journey.browser = await launchBrowser();
    await setUp();
  });

  after(async () => {
    await journey.browser?.close();
    await web?.close();
    await journey.stack?.stop();
  });

  return journey;
}

/**
 * Every Matrix session the backend hands this page, in order; start it before the page signs in. Each is
 * added once its answer has been read, which can be after the workspace shows: wait for the count.
 */
export function recordMatrixSessions(page) {
  const sessions = [];
  page.on('response', async (response) => {
    if (response.url().endsWith('/api/auth/matrix-token') && response.request().method() === 'POST' && response.ok()) {
      sessions.push(await response.json());
    }
  });
  return sessions;
}
