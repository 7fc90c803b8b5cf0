import { describe, expect, it } from 'vitest';
import { contrastRatio } from '../theme/contrast';
import { levelButtonFill, levelTextColours } from './levelColours';

// The catalogue's colours and the neutral grey of unclassified conversations.
const COLOURS = ['#34C759', '#007AFF', '#FFCC00', '#FF9500', '#FF3B30', '#AF52DE', '#8E8E93'];

describe('level colours that carry text', () => {
  it('computes WCAG contrast', () => {
    expect(contrastRatio('#ffffff', '#000000')).toBeCloseTo(21, 5);
    expect(contrastRatio('#8e8e93', '#ffffff')).toBeCloseTo(3.26, 2);
  });

  it.each(COLOURS)('%s reads at 4.5:1 as text in both themes and as a fill under white', (colour) => {
    const { light, dark } = levelTextColours(colour);
    for (const surface of ['#ffffff', '#f2f6fc', '#eaf0fb']) expect(contrastRatio(light, surface)).toBeGreaterThanOrEqual(4.5);
    for (const surface of ['#1e293b', '#0f172a', '#25344f']) expect(contrastRatio(dark, surface)).toBeGreaterThanOrEqual(4.5);
    expect(contrastRatio('#ffffff', levelButtonFill(colour))).toBeGreaterThanOrEqual(4.5);
  });

  it('keeps a colour that already reads as it is', () => {
    expect(levelTextColours('#34C759').dark).toBe('#34c759');
    expect(levelButtonFill('#1c1c1e')).toBe('#1c1c1e');
  });

  it('moves a colour only as far as needed', () => {
    // Yellow on white needs a lot; one step less would not do.
    const { light } = levelTextColours('#FFCC00');
    expect(contrastRatio(light, '#ffffff')).toBeLessThan(6);
  });
});
