import { emojiCategories } from './emoji';

describe('emojiCategories', () => {
  it('has the five categories in tab order with their sizes', () => {
    expect(emojiCategories.map((c) => [c.name, c.icon, c.emojis.length])).toEqual([
      ['Frequent', '🕐', 18],
      ['Smileys', '😀', 51],
      ['gestures', '👋', 27],
      ['government', '🏛️', 26],
      ['symbols', '❤️', 29],
    ]);
  });

  it('every entry is exactly one emoji as the reader sees it', () => {
    const graphemes = new Intl.Segmenter('en', { granularity: 'grapheme' });
    for (const category of emojiCategories) {
      for (const emoji of category.emojis) expect([...graphemes.segment(emoji)]).toHaveLength(1);
    }
  });
});
