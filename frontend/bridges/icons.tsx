// Small symbols of the bridge views. The messenger glyphs are simple marks of our own.
import type { PairingPlatform } from './platforms';

const GLYPHS: Record<NonNullable<PairingPlatform['glyph']>, string> = {
  // A speech bubble with a tail at the lower left.
  whatsapp: 'M12 3a9 9 0 0 0-7.8 13.5L3 21l4.6-1.2A9 9 0 1 0 12 3z',
  // A round bubble with a short tail.
  signal: 'M12 3a9 9 0 1 0 4.3 16.9L21 21l-1.1-4.7A9 9 0 0 0 12 3z',
  // A paper plane.
  telegram: 'M21 4 3 11l6 2 2 6 3-4 5 4 2-15zM9 13l9-6-7 8',
};

export function PlatformGlyph({ glyph, color }: { glyph: PairingPlatform['glyph']; color: string }) {
  if (!glyph) return null;
  return (
    <svg width="24" height="24" viewBox="0 0 24 24" fill="none" stroke={color} strokeWidth="2" strokeLinejoin="round" aria-hidden="true">
      <path d={GLYPHS[glyph]} />
    </svg>
  );
}

export function CloseIcon() {
  return (
    <svg width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true">
      <path d="M6 6l12 12M18 6 6 18" />
    </svg>
  );
}

export function TickIcon({ color }: { color: string }) {
  return (
    <svg width="28" height="28" viewBox="0 0 24 24" fill="none" stroke={color} strokeWidth="2.5" aria-hidden="true">
      <path d="m5 12 5 5 9-10" />
    </svg>
  );
}

export function WarningIcon() {
  return (
    <svg width="28" height="28" viewBox="0 0 24 24" fill="none" stroke="#dc2626" strokeWidth="2" aria-hidden="true">
      <path d="M12 3 2 20h20L12 3zM12 10v4M12 17v.5" />
    </svg>
  );
}

export function ChevronLeftIcon() {
  return (
    <svg width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true">
      <path d="m15 6-6 6 6 6" />
    </svg>
  );
}
