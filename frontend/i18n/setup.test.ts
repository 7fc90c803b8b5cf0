import { createLocalisation } from './setup';

// Small catalogues shaped like the real ones: Polish and French lack entries that Dutch has.
const catalogues = {
  nl: {
    chat: {
      members_one: '{{count}} deelnemer',
      members_other: '{{count}} deelnemers',
      deleteRoomConfirm: 'Weet je zeker dat je dit gesprek wilt verwijderen?',
      isTyping: '{{name}} is aan het typen...',
      plainOnly: 'Dutch plain',
    },
    nav: { chats: 'Chats', security: 'Beveiliging' },
  },
  en: { chat: { members_one: '{{count}} member', members_other: '{{count}} members', isTyping: '{{name}} is typing...' } },
  fr: { chat: { isTyping: '{{name}} est en train d’écrire...' } },
  pl: {
    chat: { members_one: '{{count}} member', members_other: '{{count}} members', plainOnly: 'Polish plain' },
    nav: { security: 'Bezpieczenstwo' },
  },
};

describe('key resolution', () => {
  it.each([
    // language, key, count, expected
    ['pl', 'chat.members', 3, '3 deelnemers'], // Polish "few" has no entry: Dutch "other", not Polish "other"
    ['pl', 'chat.members', 5, '5 deelnemers'], // Polish "many" likewise
    ['pl', 'chat.members', 1, '1 member'], // Polish "one" exists
    ['pl', 'chat.members', 22, '22 deelnemers'], // 22 is "few" in Polish
    ['en', 'chat.members', 3, '3 members'],
    ['nl', 'chat.members', 0, '0 deelnemers'],
    ['pl', 'chat.plainOnly', 3, 'Polish plain'], // plain key of the chosen language before Dutch
    ['en', 'chat.plainOnly', 1, 'Dutch plain'],
    ['en-GB', 'chat.members', 3, '3 deelnemers'], // a regional code searches only itself, then Dutch
  ])('%s %s with count %d gives %s', (language, key, count, expected) => {
    expect(createLocalisation(catalogues, language).t(key, { count })).toBe(expected);
  });

  it.each([
    ['fr', 'chat.deleteRoomConfirm', 'Weet je zeker dat je dit gesprek wilt verwijderen?'],
    ['pl', 'nav.security', 'Bezpieczenstwo'],
    ['xx', 'nav.security', 'Beveiliging'], // an unknown stored code is accepted and falls to Dutch
  ])('%s %s falls back per key', (language, key, expected) => {
    expect(createLocalisation(catalogues, language).t(key)).toBe(expected);
  });

  it('uses the inline default only when no language has the key, and the key itself without one', () => {
    const t = createLocalisation(catalogues, 'en').t;
    expect(t('settings.bridgePairingWaiting', { defaultValue: 'Wachten op koppeling…' })).toBe('Wachten op koppeling…');
    expect(t('nav.security', { defaultValue: 'ignored' })).toBe('Beveiliging');
    expect(t('chat.nothingHere')).toBe('chat.nothingHere');
  });

  it('inserts values literally, without escaping or expanding them', () => {
    const t = createLocalisation(catalogues, 'nl').t;
    expect(t('chat.isTyping', { name: '<b>Eve</b> & "co"' })).toBe('<b>Eve</b> & "co" is aan het typen...');
    expect(t('chat.isTyping', { name: '$t(nav.security) {{count}}' })).toBe('$t(nav.security) {{count}} is aan het typen...');
  });

  it('passes a failure message used as a key through unchanged', () => {
    const t = createLocalisation(catalogues, 'nl').t;
    expect(t('MatrixError: [403] Not allowed. Ask the admin.')).toBe('MatrixError: [403] Not allowed. Ask the admin.');
  });
});
