// Look-alike characters mapped to the plain ones they imitate, as the `unhomoglyph` package does:
// the Matrix SDK runs every display name and room name through it (to tell "Bob" from "B0b").
// The package does it with one regular expression that alternates over its ~6,300 characters;
// JavaScriptCore, the desktop window's engine, runs that expression dozens of times slower than
// Chromium, which on an account of thousands of rooms cost seconds of every sign-in. Every key
// of the table is a single code point, so one lookup per code point gives the same result
// (the bundler hands this module to the SDK in place of the package).
import table from 'unhomoglyph/data.json';

const lookAlikes = new Map<string, string>(Object.entries(table as Record<string, string>));

export default function unhomoglyph(text: string): string {
  let plain = '';
  for (const character of text) plain += lookAlikes.get(character) ?? character;
  return plain;
}
