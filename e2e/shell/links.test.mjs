// Links in the desktop window: which clicks go to the system's default handler, and that the
// window itself never leaves the front end for them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startDesktop, APP_ORIGIN } from '../support/desktop.mjs';
import { FIXTURE_EXECUTABLE } from './fixture.mjs';

let desktop;
before(async () => {
  desktop = await startDesktop({ executable: FIXTURE_EXECUTABLE });
});
after(async () => {
  await desktop?.kill();
});

// Puts a fresh anchor into the page and returns its element reference.
function addLink(attributes) {
  return desktop.execute(
    `document.getElementById('velmora-test-link')?.remove();
     const a = document.createElement('a');
     a.id = 'velmora-test-link';
     a.textContent = 'link';
     a.style.cssText = 'position:fixed;left:40px;top:40px;z-index:2147483647;font-size:40px;background:#fff';
     for (const [k, v] of Object.entries(arguments[0])) a.setAttribute(k, v);
     document.body.append(a);
     return a;`,
    attributes,
  );
}

// Dispatches a click with the given modifiers and reports whether the shell's interceptor took it
// (cancelled it). A listener registered after the interceptor records that and then cancels the
// click itself, so that what the web view would have done does not disturb the next case.
function syntheticClick(init) {
  return desktop.execute(
    `const a = document.getElementById('velmora-test-link');
     let intercepted = null;
     const probe = (e) => { intercepted = e.defaultPrevented; e.preventDefault(); };
     window.addEventListener('click', probe);
     a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...arguments[0] }));
     window.removeEventListener('click', probe);
     return intercepted;`,
    init,
  );
}

test('a click on an https link with target "_blank" opens it with the system handler, not in the window', async () => {
  const link = await addLink({ href: 'https://example.org/files/report.pdf', target: '_blank' });
  await desktop.click(link);
  await desktop.waitFor(async () => (await desktop.opened()).includes('https://example.org/files/report.pdf'), {
    message: 'the system handler to receive the link',
  });
  assert.equal(await desktop.url(), `${APP_ORIGIN}/`);
  assert.match(desktop.output(), /opening https:\/\/example\.org\/files\/report\.pdf with the system handler \(intercepted link\)/);
});

test('the interception rules: scheme, target, modifier keys, button, earlier handling', async () => {
  const cases = [
    // [anchor attributes, click init, intercepted?]
    [{ href: 'https://example.org/a', target: '_blank' }, {}, true],
    [{ href: 'http://example.org/a', target: '_blank' }, {}, true],
    [{ href: 'mailto:someone@example.nl', target: '_blank' }, {}, true],
    [{ href: 'tel:+31201234567', target: '_blank' }, {}, true],
    [{ href: 'https://example.org/a' }, { ctrlKey: true }, true],
    [{ href: 'https://example.org/a' }, { shiftKey: true }, true],
    [{ href: 'https://example.org/a' }, {}, false],
    [{ href: 'https://example.org/a', target: '_blank' }, { altKey: true }, false],
    [{ href: 'https://example.org/a', target: '_blank' }, { metaKey: true }, false],
    [{ href: 'https://example.org/a' }, { ctrlKey: true, altKey: true }, false],
    [{ href: 'https://example.org/a', target: '_blank' }, { button: 1 }, false],
    [{ href: 'file:///etc/hostname', target: '_blank' }, {}, false],
    [{ href: 'data:text/html,hello', target: '_blank' }, {}, false],
    [{ href: 'ftp://example.org/a', target: '_blank' }, {}, false],
    [{ target: '_blank' }, {}, false], // no address
  ];
  for (const [attributes, init, expected] of cases) {
    await addLink(attributes);
    assert.equal(await syntheticClick(init), expected, `${JSON.stringify(attributes)} ${JSON.stringify(init)}`);
  }
  // A click the page already handled is left alone.
  await addLink({ href: 'https://example.org/handled', target: '_blank' });
  await desktop.execute(`document.getElementById('velmora-test-link').addEventListener('click', (e) => e.preventDefault())`);
  assert.equal(await syntheticClick({}), true); // prevented by the page itself, not forwarded
  assert.equal(await desktop.url(), `${APP_ORIGIN}/`);
  assert.ok(!(await desktop.opened()).includes('https://example.org/handled'));
});

test("the shell's message channel is out of the pages' reach", async () => {
  // The interceptor posts from a script world of its own; page scripts (ours, or the identity
  // provider's) cannot ask the shell to open anything.
  assert.equal(await desktop.execute('return typeof window.webkit?.messageHandlers?.opener'), 'undefined');
});

test('links that are not intercepted never take the window away from the front end', async () => {
  // An ordinary https link: WebKit navigates, the shell refuses to leave the origin and hands the
  // address to the system instead.
  const plain = await addLink({ href: 'https://example.org/plain' });
  await desktop.click(plain);
  await desktop.waitFor(async () => (await desktop.opened()).includes('https://example.org/plain'));
  assert.match(desktop.output(), /opening https:\/\/example\.org\/plain with the system handler \(leaves the application\)/);

  // file: and data: addresses are neither opened by the system nor shown in the window, with or
  // without a new-window target, and neither is a file dropped onto the page (WebKit would load
  // it as file: when no drop zone took it).
  for (const attributes of [
    { href: 'file:///etc/hostname', target: '_blank' },
    { href: 'file:///etc/hostname' },
    { href: 'data:text/html,hello', target: '_blank' },
  ]) {
    await desktop.click(await addLink(attributes));
  }
  // A drop is loaded by the web view itself, as a WebDriver navigation is.
  // The refused load never finishes: give up waiting for it after a moment.
  await desktop.setTimeouts({ pageLoad: 2000 });
  await desktop.navigate('file:///etc/hostname').catch(() => {});
  await desktop.setTimeouts({ pageLoad: 300000 });
  await desktop.waitForOutput(/navigation to file:\/\/\/etc\/hostname refused/);
  assert.equal(await desktop.url(), `${APP_ORIGIN}/`);
  const opened = await desktop.opened();
  assert.ok(!opened.some((u) => u.startsWith('file:') || u.startsWith('data:')), opened.join('\n'));
  assert.ok(await desktop.execute('return document.getElementById("root") !== null'));
});
