// The document's localisation over the real catalogues.
import { render, screen, act } from '@testing-library/react';
import { createElement } from 'react';

async function freshLocalisation(stored: string | null) {
  vi.resetModules();
  localStorage.clear();
  if (stored !== null) localStorage.setItem('velmora_language', stored);
  return import('./index');
}

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

it.each([
  // stored language, key, options, expected
  ['pl', 'chat.members', { count: 3 }, '3 deelnemers'],
  ['pl', 'chat.members', { count: 1 }, '1 member'],
  ['fr', 'chat.deleteRoomConfirm', {}, 'Weet je zeker dat je dit gesprek wilt verwijderen?'],
  ['en', 'settings.bridgePairingWaiting', { defaultValue: 'Wachten op koppeling…' }, 'Wachten op koppeling…'],
  ['de', 'common.more', { defaultValue: 'Meer' }, 'Meer'],
  ['en', 'chat.isTyping', { name: '<img src=x onerror=alert(1)>' }, '<img src=x onerror=alert(1)> is typing...'],
  ['xx', 'nav.security', {}, 'Beveiliging'],
  [null, 'auth.keycloakFailed', {}, 'Keycloak authenticatie mislukt'],
])('with %s stored, %s gives the expected text', async (stored, key, options, expected) => {
  const { translate } = await freshLocalisation(stored);
  expect(translate(key, options)).toBe(expected);
});

it('starts in Dutch when local storage cannot be read', async () => {
  vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
    throw new DOMException('denied', 'SecurityError');
  });
  const { currentLanguage, translate } = await freshLocalisation(null);
  expect(currentLanguage()).toBe('nl');
  expect(translate('common.retry')).toBe('Opnieuw proberen');
});

it('setLanguage stores the choice and redraws views at once, showing markup as text', async () => {
  const { setLanguage, useTranslate, currentLanguage } = await freshLocalisation(null);
  function Typing() {
    const t = useTranslate();
    return createElement('p', null, t('chat.isTyping', { name: '<b>Eve</b>' }));
  }
  render(createElement(Typing));
  expect(screen.getByText('<b>Eve</b> is aan het typen...')).toBeInTheDocument();
  act(() => setLanguage('en'));
  expect(localStorage.getItem('velmora_language')).toBe('en');
  expect(currentLanguage()).toBe('en');
  expect(screen.getByText('<b>Eve</b> is typing...')).toBeInTheDocument();
  expect(document.querySelector('b')).toBeNull();
});

it('keeps the language when the choice cannot be stored', async () => {
  const { setLanguage, currentLanguage } = await freshLocalisation('en');
  vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
    throw new DOMException('full', 'QuotaExceededError');
  });
  expect(() => setLanguage('de')).toThrow('full');
  expect(currentLanguage()).toBe('en');
});
