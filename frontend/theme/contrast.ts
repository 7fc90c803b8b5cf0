// Colour arithmetic for text that must stay readable: WCAG 2.1 contrast, and the least change of
// a colour towards another until it reads at 4.5:1.
export const MINIMUM = 4.5;
export type Rgb = [number, number, number];

export function parse(hex: string): Rgb {
  const h = hex.replace('#', '');
  return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16)) as Rgb;
}

export function format(rgb: Rgb): string {
  return `#${rgb.map((c) => Math.round(c).toString(16).padStart(2, '0')).join('')}`;
}

export function mix(a: Rgb, b: Rgb, keep: number): Rgb {
  return a.map((c, i) => c * keep + b[i] * (1 - keep)) as Rgb;
}

function luminance(rgb: Rgb): number {
  const [r, g, b] = rgb.map((c) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

/** WCAG 2.1 contrast ratio of two opaque colours. */
export function contrastRatio(a: string, b: string): number {
  const [hi, lo] = [luminance(parse(a)), luminance(parse(b))].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

/** The colour moved towards `target` in 1 % steps until every background reads at 4.5:1. */
export function leastChange(color: string, target: string, backgrounds: (candidate: Rgb) => Rgb[]): string {
  const base = parse(color);
  const towards = parse(target);
  for (let keep = 100; keep >= 0; keep--) {
    const candidate = mix(base, towards, keep / 100);
    if (backgrounds(candidate).every((bg) => contrastRatio(format(candidate), format(bg)) >= MINIMUM)) return format(candidate);
  }
  return target;
}

/** A fill for white text: the colour darkened only as far as 4.5:1 under white needs. */
export function fillUnderWhite(color: string): string {
  return leastChange(color.slice(0, 7), '#000000', () => [parse('#ffffff')]);
}
