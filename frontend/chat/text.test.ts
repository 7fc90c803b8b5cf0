import { isEmojiOnly, isPairingCode, splitMentions, stripReplyFallback } from './text';

describe('stripReplyFallback', () => {
  it.each([
    ['two quoted lines, a blank line, then the answer', '> <@bob:x> hello\n> second\n\nthe answer', 'the answer'],
    ['quoted lines without a blank line', '> quoted\nanswer', 'answer'],
    ['only the first blank line after the quote goes, the rest is trimmed', '> q\n\n\n  answer  ', 'answer'],
    ['a ">" later in the text stays', 'answer\n> not a fallback', 'answer\n> not a fallback'],
    ['a body that is only a quote', '> q1\n> q2', ''],
    ['no fallback at all', '  plain  ', 'plain'],
    ['a line break inside the answer is kept', '> q\n\nline one\nline two', 'line one\nline two'],
  ])('%s', (_name, input, expected) => {
    expect(stripReplyFallback(input)).toBe(expected);
  });
});

describe('isEmojiOnly', () => {
  it.each([
    ['one thumbs-up', '👍', true],
    ['thumbs-up with blanks around it', '  👍 ', true],
    ['thumbs-up plus a word', '👍 top', false],
    ['five thumbs-up', '👍👍👍👍👍', true],
    ['six thumbs-up', '👍👍👍👍👍👍', false],
    ['a joined family sequence counts its code points', '👨‍👩‍👧', true],
    ['a red heart with variation selector', '❤️', true],
    ['a flag pair', '🇳🇱', true],
    ['plain text', 'ok', false],
    ['blank body', '   ', false],
    ['a digit keycap starts with a plain digit', '1️⃣', false],
  ])('%s', (_name, input, expected) => {
    expect(isEmojiOnly(input)).toBe(expected);
  });
});

describe('isPairingCode', () => {
  const code = (length: number) => {
    const head = '2@AbC+/x,';
    return head + 'k'.repeat(length - head.length);
  };
  it.each([
    ['51 characters', code(51), true],
    ['50 characters', code(50), false],
    ['51 characters with blanks around it', `  ${code(51)}\n`, true],
    ['no comma', '2@' + 'a'.repeat(60), false],
    ['no leading digits', '@a,' + 'a'.repeat(60), false],
    ['a blank after the "@"', '2@ a,' + 'a'.repeat(60), false],
    ['several digits and a slash after the "@"', '12345@/a,' + 'b'.repeat(50), true],
  ])('%s', (_name, input, expected) => {
    expect(isPairingCode(input)).toBe(expected);
  });
});

describe('splitMentions', () => {
  const mentions = (body: string) => splitMentions(body).filter((p) => p.mention).map((p) => p.text);
  it.each([
    ['a name with blanks ends at the comma', 'Hoi @Jan de Vries, kom je?', ['@Jan de Vries']],
    ['an accented letter ends the run', '@Jose\u0301 hier', ['@Jose']],
    ['an "é" ends the run', '@René komt', ['@Ren']],
    ['"-", "_" and "." stay in the run', '@a.b-c_d!', ['@a.b-c_d']],
    ['a colon ends the run', '@bob:velmora', ['@bob']],
    ['a second "@" starts a new run; the blank before it stays in the first', '@a en @b', ['@a en ', '@b']],
    ['two mentions split by punctuation', '@a; @b', ['@a', '@b']],
    ['a lone "@" is no mention', 'mail @', []],
  ])('%s', (_name, body, expected) => {
    expect(mentions(body)).toEqual(expected);
  });

  it('keeps every character, in order', () => {
    const body = 'Hoi @Jan de Vries, kom je? @Piet!';
    const pieces = splitMentions(body);
    expect(pieces.map((p) => p.text).join('')).toBe(body);
    expect(pieces.map((p) => p.mention)).toEqual([false, true, false, true, false]);
  });
});
