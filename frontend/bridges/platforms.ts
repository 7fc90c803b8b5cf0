// How each outside messenger looks and behaves in the connected-accounts section, the pairing dialog
// and the external contact dialog. Platform keys are the backend's values, compared exactly.
import type { BridgeConnection } from '../api';

export type PairingStep2Key =
  | 'settings.bridgePairingStep2WhatsApp'
  | 'settings.bridgePairingStep2Signal'
  | 'settings.bridgePairingStep2Telegram';

export interface PairingPlatform {
  label: string;
  letters: string;
  /** Badge of the connected-accounts row: background and letter tones. */
  badge: { background: string; color: string };
  /** Accent of the pairing dialog (buttons, step numbers, icon). */
  dialogColor: string;
  tileTint: string;
  glyph: 'whatsapp' | 'signal' | 'telegram' | null;
  canPair: boolean;
  step2Key: PairingStep2Key;
}

/**
 * The bridge's bot on the organisation's homeserver, by the bridges' own naming: the platform name
 * lower-cased followed by "bot" ("@whatsappbot:velmora.local").
 */
export function bridgeBotUserId(platform: string, serverName: string): string {
  return `@${platform.toLowerCase()}bot:${serverName}`;
}

const NEUTRAL_ACCENT = '#6B7280';
const tone = (hue: string, step: number) => `var(--color-${hue}-${step})`;

function known(
  label: string,
  letters: string,
  hue: string,
  dialogColor: string,
  tintHue: string,
  glyph: PairingPlatform['glyph'],
  canPair: boolean,
  step2Key: PairingStep2Key,
): PairingPlatform {
  return {
    label,
    letters,
    badge: { background: tone(hue, 100), color: tone(hue, 700) },
    dialogColor,
    tileTint: tone(tintHue, 50),
    glyph,
    canPair,
    step2Key,
  };
}

const PAIRING_PLATFORMS: Record<string, PairingPlatform> = {
  WhatsApp: known('WhatsApp', 'WA', 'green', '#25D366', 'green', 'whatsapp', true, 'settings.bridgePairingStep2WhatsApp'),
  Signal: known('Signal', 'SI', 'blue', '#3A76F0', 'blue', 'signal', true, 'settings.bridgePairingStep2Signal'),
  Telegram: known('Telegram', 'TG', 'sky', '#229ED9', 'sky', 'telegram', false, 'settings.bridgePairingStep2Telegram'),
  Email: known('E-mail', 'EM', 'orange', NEUTRAL_ACCENT, 'gray', null, false, 'settings.bridgePairingStep2Telegram'),
  Teams: known('Teams', 'MS', 'purple', NEUTRAL_ACCENT, 'gray', null, false, 'settings.bridgePairingStep2Telegram'),
};

// Object.hasOwn keeps keys such as "constructor" from reaching the prototype.
export function pairingPlatform(key: string): PairingPlatform {
  if (Object.hasOwn(PAIRING_PLATFORMS, key)) return PAIRING_PLATFORMS[key];
  return known(key, key.slice(0, 2).toUpperCase(), 'gray', NEUTRAL_ACCENT, 'gray', null, false, 'settings.bridgePairingStep2Telegram');
}

/**
 * The status line under a connection: the display name and phone that are present, or a catalogue
 * key ("Gekoppeld" / "Niet gekoppeld") when there is nothing to show.
 */
export function connectionStatusLine(connection: BridgeConnection): { text: string } | { key: string } {
  if (!connection.connected) return { key: 'settings.bridgeNotConnected' };
  const parts = [connection.displayName, connection.phone].filter((part) => Boolean(part));
  return parts.length > 0 ? { text: parts.join(' — ') } : { key: 'settings.bridgeConnected' };
}

export interface ContactStyle {
  letters: string;
  /** Letters and label. */
  color: string;
  tint: string;
  border: string;
  placeholder: string;
}

const EXAMPLE_EMAIL = 'j.jansen@gemeente.nl';

function contactStyle(letters: string, hue: string, placeholder: string): ContactStyle {
  return { letters, color: tone(hue, 700), tint: tone(hue, 50), border: tone(hue, 200), placeholder };
}

const CONTACT_STYLES: Record<string, ContactStyle> = {
  WhatsApp: contactStyle('WA', 'green', '+31612345678'),
  Signal: contactStyle('SI', 'blue', '+31612345678'),
  Telegram: contactStyle('TG', 'sky', '@gebruikersnaam'),
  Email: contactStyle('EM', 'orange', EXAMPLE_EMAIL),
  Teams: contactStyle('MS', 'purple', EXAMPLE_EMAIL),
};

/** The external contact dialog's style for a bridge type; unknown types look like e-mail. */
export function externalContactStyle(type: string): ContactStyle {
  return Object.hasOwn(CONTACT_STYLES, type) ? CONTACT_STYLES[type] : CONTACT_STYLES.Email;
}
