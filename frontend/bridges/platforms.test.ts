import { connectionStatusLine, externalContactStyle, pairingPlatform } from './platforms';

describe('connection status line', () => {
  it.each([
    ['phone only', { connected: true, displayName: '', phone: '+31611111111' }, { text: '+31611111111' }],
    ['name and phone', { connected: true, displayName: 'Alice', phone: '+31611111111' }, { text: 'Alice — +31611111111' }],
    ['name only', { connected: true, displayName: 'Alice', phone: '' }, { text: 'Alice' }],
    ['neither', { connected: true, displayName: '', phone: '' }, { key: 'settings.bridgeConnected' }],
    ['not connected, details ignored', { connected: false, displayName: 'Alice', phone: '+316' }, { key: 'settings.bridgeNotConnected' }],
  ])('%s', (_name, entry, expected) => {
    expect(connectionStatusLine({ platform: 'WhatsApp', ...entry })).toEqual(expected);
  });
});

describe('pairing platforms', () => {
  it.each([
    ['WhatsApp', 'WA', true, '#25D366', 'settings.bridgePairingStep2WhatsApp'],
    ['Signal', 'SI', true, '#3A76F0', 'settings.bridgePairingStep2Signal'],
    ['Telegram', 'TG', false, '#229ED9', 'settings.bridgePairingStep2Telegram'],
    ['Email', 'EM', false, '#6B7280', 'settings.bridgePairingStep2Telegram'],
    ['whatsapp', 'WH', false, '#6B7280', 'settings.bridgePairingStep2Telegram'],
    ['constructor', 'CO', false, '#6B7280', 'settings.bridgePairingStep2Telegram'],
  ])('%s', (key, letters, canPair, colour, step2) => {
    const platform = pairingPlatform(key);
    expect([platform.letters, platform.canPair, platform.dialogColor, platform.step2Key]).toEqual([letters, canPair, colour, step2]);
  });

  it('labels an unknown platform with its key on grey', () => {
    expect(pairingPlatform('Matrix')).toMatchObject({ label: 'Matrix', badge: { background: 'var(--color-gray-100)' } });
    expect(pairingPlatform('Email').label).toBe('E-mail');
  });
});

describe('external contact styles', () => {
  it.each([
    ['WhatsApp', 'WA', '+31612345678', 'var(--color-green-700)'],
    ['Telegram', 'TG', '@gebruikersnaam', 'var(--color-sky-700)'],
    ['Teams', 'MS', 'j.jansen@gemeente.nl', 'var(--color-purple-700)'],
    // Any other type takes the e-mail row.
    ['Slack', 'EM', 'j.jansen@gemeente.nl', 'var(--color-orange-700)'],
    ['__proto__', 'EM', 'j.jansen@gemeente.nl', 'var(--color-orange-700)'],
  ])('%s', (type, letters, placeholder, color) => {
    expect(externalContactStyle(type)).toMatchObject({ letters, placeholder, color });
  });
});
