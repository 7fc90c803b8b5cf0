import nl from './nl';
import en from './en';
import fr from './fr';
import de from './de';
import pl from './pl';
import es from './es';
import italian from './it'; // `it` is the test function
import cs from './cs';
import { INLINE_DEFAULT_KEYS, USED_ENTRIES } from './usedKeys';

const catalogues = { nl, en, fr, de, pl, es, it: italian, cs };

// Entries French and German leave to Dutch.
const DUTCH_IN_FRENCH_AND_GERMAN = [
  'chat.delete', 'chat.deleteConfirm', 'chat.deleteRoom', 'chat.deleteRoomConfirm', 'chat.loadingHistory',
  'chat.beginOfHistory', 'video.incomingCall', 'video.incomingCallIn', 'video.acceptCall', 'video.declineCall',
  'video.inviteToCall', 'video.inviteToCallTitle', 'video.inviteNotification', 'video.noOtherMembers',
  'settings.profile', 'settings.displayName', 'settings.changeAvatar', 'settings.saveProfile', 'settings.bridges',
  'settings.bridgeNewContact', 'settings.noBridges', 'settings.bridgeCouple', 'settings.bridgePairingTitle',
  'settings.bridgePairingStep1', 'settings.bridgePairingStep2WhatsApp', 'settings.bridgePairingStep2Signal',
  'settings.bridgePairingStep2Telegram', 'settings.bridgePairingGenerating', 'settings.bridgePairingSuccess',
  'settings.bridgePairingCancel', 'settings.bridgePairingClose', 'settings.bridgeConnected',
  'settings.bridgeNotConnected', 'settings.backToChats',
];

/** The catalogue as entry -> leaf value, keys joined with "." as the lookup does. */
function entries(catalogue: object, prefix = ''): Map<string, unknown> {
  const flat = new Map<string, unknown>();
  for (const [name, value] of Object.entries(catalogue)) {
    if (value !== null && typeof value === 'object') {
      for (const [key, leaf] of entries(value, `${prefix}${name}.`)) flat.set(key, leaf);
    } else flat.set(`${prefix}${name}`, value);
  }
  return flat;
}

const placeholders = (text: string) => [...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort();

describe('catalogue coverage', () => {
  it.each(Object.keys(catalogues))('%s holds only used entries, each a non-empty text', (code) => {
    const flat = entries(catalogues[code as keyof typeof catalogues]);
    expect([...flat.keys()].filter((key) => !USED_ENTRIES.includes(key))).toEqual([]);
    expect([...flat].filter(([, text]) => typeof text !== 'string' || text.trim() === '')).toEqual([]);
  });

  it.each(['nl', 'en', 'pl', 'es', 'it', 'cs'] as const)('%s carries every used entry', (code) => {
    const flat = entries(catalogues[code]);
    expect(USED_ENTRIES.filter((key) => !flat.has(key))).toEqual([]);
  });

  it.each(['fr', 'de'] as const)('%s leaves exactly the listed entries to Dutch', (code) => {
    const flat = entries(catalogues[code]);
    expect(DUTCH_IN_FRENCH_AND_GERMAN.filter((key) => flat.has(key))).toEqual([]);
    const expected = USED_ENTRIES.filter((key) => !DUTCH_IN_FRENCH_AND_GERMAN.includes(key));
    expect(expected.filter((key) => !flat.has(key))).toEqual([]);
  });

  it('keeps the keys with inline Dutch defaults out of every language', () => {
    const present = Object.entries(catalogues).flatMap(([code, catalogue]) => {
      const flat = entries(catalogue);
      return INLINE_DEFAULT_KEYS.filter((key) => flat.has(key)).map((key) => `${code} ${key}`);
    });
    expect(present).toEqual([]);
  });

  it('carries no plural forms beyond "_one" and "_other", so Polish "few" falls to Dutch', () => {
    const stray = Object.entries(catalogues).flatMap(([code, catalogue]) =>
      [...entries(catalogue).keys()].filter((key) => /_(zero|two|few|many)$/.test(key)).map((key) => `${code} ${key}`),
    );
    expect(stray).toEqual([]);
  });
});

describe('catalogue texts', () => {
  const dutch = entries(nl);

  it.each(Object.keys(catalogues).filter((code) => code !== 'nl'))('%s uses the placeholders of the Dutch text', (code) => {
    const mismatched = [...entries(catalogues[code as keyof typeof catalogues])]
      .filter(([key, text]) => placeholders(String(text)).join() !== placeholders(String(dutch.get(key) ?? '')).join())
      .map(([key, text]) => `${key}: ${text}`);
    expect(mismatched).toEqual([]);
  });

  it.each([
    // key, Dutch, English (undefined: the English wording is free)
    ['common.loading', 'Laden...', 'Loading...'],
    ['common.retry', 'Opnieuw proberen', 'Retry'],
    ['common.unknown', 'Onbekend', 'Unknown'],
    ['common.today', 'Vandaag', 'Today'],
    ['common.yesterday', 'Gisteren', 'Yesterday'],
    ['auth.authFailed', 'Authenticatie mislukt', 'Authentication failed'],
    ['auth.keycloakFailed', 'Keycloak authenticatie mislukt', 'Keycloak authentication failed'],
    ['nav.chats', 'Chats', 'Chats'],
    ['nav.security', 'Beveiliging', 'Security'],
    ['nav.settings', 'Instellingen', 'Settings'],
    ['nav.admin', 'Beheer', 'Admin'],
    ['chat.isTyping', '{{name}} is aan het typen...', '{{name}} is typing...'],
    ['chat.areTyping', '{{names}} zijn aan het typen...', '{{names}} are typing...'],
    ['chat.members_one', '{{count}} deelnemer', '{{count}} member'],
    ['chat.members_other', '{{count}} deelnemers', '{{count}} members'],
    ['chat.noResults', 'Geen resultaten voor "{{search}}"', 'No results for "{{search}}"'],
    ['chat.roomInfo', 'Gespreksinfo', 'Conversation info'],
    ['chat.deleteRoomConfirm', 'Weet je zeker dat je dit gesprek wilt verwijderen?', undefined],
    ['classification.noClassification', 'Geen rubricering', 'Unclassified'],
    ['classification.escalationWarning', 'Let op: u verhoogt de rubricering', 'Note: you are raising the classification'],
    ['classification.retentionDays', 'Bewaartermijn: {{days}} dagen', 'Retention: {{days}} days'],
    ['video.incomingCall', 'Videovergadering actief', 'Video meeting active'],
    ['video.declineCall', 'Negeren', 'Dismiss'],
    ['meeting.scheduledForDate', '{{date}} om {{time}}', '{{date}} at {{time}}'],
    ['settings.bridgePairingTitle', '{{platform}} koppelen', 'Connect {{platform}}'],
    ['settings.bridgePairingStep1', 'Stap 1 — Open {{platform}} op je telefoon', undefined],
    ['settings.bridgePairingStep2WhatsApp', 'Stap 2 — Ga naar Instellingen → Gekoppelde apparaten → Apparaat koppelen en scan de QR-code', undefined],
    ['settings.bridgePairingStep2Signal', 'Stap 2 — Ga naar Instellingen → Gekoppelde apparaten → Nieuw apparaat koppelen', undefined],
    ['settings.bridgePairingStep2Telegram', 'Stap 2 — Open de link via je telefoon om in te loggen', undefined],
    ['settings.thisDevice', 'Dit apparaat — {{platform}}', 'This device — {{platform}}'],
    ['settings.about', 'Over Velmora', 'About Velmora'],
    ['settings.deviceRegisteredDescription', 'Dit apparaat is geregistreerd bij Velmora', undefined],
    ['errors.powerLevel', 'Je hebt onvoldoende rechten voor deze actie. Neem contact op met de kamerbeheerder.',
      "You don't have sufficient permissions for this action. Contact the room administrator."],
    ['errors.forbidden', 'Je hebt geen toegang voor deze actie. Neem contact op met je beheerder als dit een fout is.',
      "You don't have access to this action. Contact your administrator if this is a mistake."],
    ['errors.notFound', 'Niet gevonden. Controleer of het adres correct is en de gebruiker bestaat.',
      'Not found. Please verify the address is correct and the user exists.'],
    ['errors.rateLimit', 'Te veel verzoeken in korte tijd. Wacht even en probeer het opnieuw.',
      'Too many requests. Please wait a moment and try again.'],
    ['errors.serverError', 'De server is tijdelijk niet beschikbaar. Probeer het later opnieuw.',
      'The server is temporarily unavailable. Please try again later.'],
    ['errors.network', 'Geen verbinding met de server. Controleer je internetverbinding.',
      'Unable to connect to the server. Check your internet connection.'],
    ['errors.timeout', 'Het verzoek duurde te lang. Probeer het opnieuw.', 'The request took too long. Please try again.'],
    ['errors.saveFailed', 'Er is een fout opgetreden bij het opslaan. Probeer het opnieuw.',
      'An error occurred while saving. Please try again.'],
    ['errors.generic', 'Er is een onbekende fout opgetreden.', 'An unknown error occurred.'],
  ])('%s reads "%s" in Dutch', (key, dutchText, englishText) => {
    expect(dutch.get(key)).toBe(dutchText);
    if (englishText !== undefined) expect(entries(en).get(key)).toBe(englishText);
  });

  it('writes Polish without diacritics and keeps the English text where it has no wording of its own', () => {
    const polish = entries(pl);
    expect([...polish].filter(([, text]) => /[ąćęłńóśźżĄĆĘŁŃÓŚŹŻ]/.test(String(text)))).toEqual([]);
    expect(polish.get('nav.security')).toBe('Bezpieczenstwo');
    expect(polish.get('chat.members_one')).toBe('{{count}} member');
  });
});
