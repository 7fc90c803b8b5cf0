// Plain-text rules of message bodies: reply fallbacks, mentions in shown text, emoji-only bodies and
// device-linking codes. Pure functions, shared by the list model and the row views.

/**
 * Removes the quoted fallback that replying clients put before the answer: the unbroken run of lines
 * at the very start that begin with ">", one further line break, then blanks at both ends.
 */
export function stripReplyFallback(text: string): string {
  let start = 0;
  while (text.startsWith('>', start)) {
    const lineEnd = text.indexOf('\n', start);
    if (lineEnd < 0) {
      start = text.length;
      break;
    }
    start = lineEnd + 1;
  }
  if (text[start] === '\n') start += 1;
  return text.slice(start).trim();
}

export interface TextPiece {
  text: string;
  mention: boolean;
}

// "@" and then a run of ASCII letters, digits, "_", "-", "." and blanks, as long as possible:
// names with blanks are common ("@Jan de Vries"), and anything else ends the run.
const MENTION_RUN = /@[A-Za-z0-9_\-. ]+/g;

/** Cuts a body into plain pieces and mention runs, in order; no run means one plain piece. */
export function splitMentions(body: string): TextPiece[] {
  const pieces: TextPiece[] = [];
  let last = 0;
  for (const match of body.matchAll(MENTION_RUN)) {
    const at = match.index;
    if (at > last) pieces.push({ text: body.slice(last, at), mention: false });
    pieces.push({ text: match[0], mention: true });
    last = at + match[0].length;
  }
  if (last < body.length || pieces.length === 0) pieces.push({ text: body.slice(last), mention: false });
  return pieces;
}

// One code point that may stand in an emoji-only body: emoji presentation, extended pictographic,
// the zero-width joiner, variation selector 16 or the combining keycap.
const EMOJI_PART = /^(?:\p{Emoji_Presentation}|\p{Extended_Pictographic}|\u200D|\uFE0F|\u20E3)$/u;

/** One to five code points, each an emoji part: such a body is drawn large and without a bubble. */
export function isEmojiOnly(body: string): boolean {
  const codePoints = Array.from(body.trim());
  return codePoints.length >= 1 && codePoints.length <= 5 && codePoints.every((c) => EMOJI_PART.test(c));
}

const PAIRING_START = /^\d+@[A-Za-z0-9_/+]/;

/** A linking code that a phone scans (digits, "@", then the code with commas), shown as a QR code. */
export function isPairingCode(body: string): boolean {
  const text = body.trim();
  return text.length > 50 && PAIRING_START.test(text) && text.includes(',');
}
