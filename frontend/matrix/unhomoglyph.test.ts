import { describe, expect, it } from 'vitest';
// The package itself, by its file: the bare name goes to the lookup only for the SDK's import.
// @ts-expect-error: the package declares its types for the bare name only.
import packageUnhomoglyphModule from 'unhomoglyph/index.js';
import table from 'unhomoglyph/data.json';
import unhomoglyph from './unhomoglyph';

const packageUnhomoglyph = packageUnhomoglyphModule as (text: string) => string;

describe('unhomoglyph by lookup', () => {
  const lookAlikes = Object.keys(table);

  it('maps every look-alike of the table as the package does, alone and inside text', () => {
    for (const character of lookAlikes) {
      expect(unhomoglyph(character)).toBe(packageUnhomoglyph(character));
      expect(unhomoglyph(`a${character}b${character}`)).toBe(packageUnhomoglyph(`a${character}b${character}`));
    }
  });

  it.each([
    ['plain names', 'Alice de Vries'],
    ['digits and letters that look alike', 'B0b l1nda rn m'],
    ['accents and Dutch ij', 'Zoë Ĳsbrand'],
    ['astral characters and emoji', '𝐀𝐥𝐢𝐜𝐞 👍🏽'],
    ['lone surrogates', 'x\uD835y\uDC00z'],
    ['the empty string', ''],
  ])('gives the package result for %s', (_name, text) => {
    expect(unhomoglyph(text)).toBe(packageUnhomoglyph(text));
  });
});
