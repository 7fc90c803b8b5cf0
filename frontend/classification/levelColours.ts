// Level colours where they carry text. The catalogue's colours are signal colours (a yellow of
// 1.4:1 on white); as text, or as the fill behind white text, each is moved towards the theme's text
// colour (or towards black, for a fill) only as far as WCAG's 4.5:1 needs, so it keeps its hue.
import type { CSSProperties } from 'react';
import { fillUnderWhite, leastChange, mix, parse } from '../theme/contrast';

/** What the level text stands on in each theme: the cards, the window and the selected list row. */
const SURFACES = { light: ['#ffffff', '#f2f6fc', '#eaf0fb'], dark: ['#1e293b', '#0f172a', '#25344f'] } as const;
/** The theme's own text colour, the direction a level colour moves in. */
const TEXT = { light: '#1c1c1e', dark: '#f8fafc' } as const;
/** The translucent level tints drawn under level text (Alpha in rules.ts), as fractions. */
const TINTS = [0, 0x15 / 255, 0x18 / 255, 0x20 / 255];

const textColours = new Map<string, { light: string; dark: string }>();

/**
 * The level colour as text in the light and in the dark theme, on the surfaces and their level tints.
 * Worked out once per colour: a list draws the same few levels on every row.
 */
export function levelTextColours(color: string): { light: string; dark: string } {
  let colours = textColours.get(color);
  if (!colours) {
    colours = computeTextColours(color);
    textColours.set(color, colours);
  }
  return colours;
}

function computeTextColours(color: string): { light: string; dark: string } {
  const level = parse(color.slice(0, 7));
  const on = (theme: 'light' | 'dark') => () =>
    SURFACES[theme].flatMap((surface) => TINTS.map((alpha) => mix(level, parse(surface), alpha)));
  return {
    light: leastChange(color.slice(0, 7), TEXT.light, on('light')),
    dark: leastChange(color.slice(0, 7), TEXT.dark, on('dark')),
  };
}

/** The level colour as the fill of a button with white text. */
export const levelButtonFill = fillUnderWhite;

/** Inline style for an element of class `vm-level-ink`, which picks the theme's value. */
export function levelTextStyle(color: string): CSSProperties {
  const { light, dark } = levelTextColours(color);
  return { '--vm-level-text-light': light, '--vm-level-text-dark': dark } as CSSProperties;
}
