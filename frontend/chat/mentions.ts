// The composer's mention rules: the query typed after "@", the suggestions, inserting a chosen
// member, and the mention data of a sent message.
import type { MemberEntry, MentionPayload } from '../matrix/types';

export const MAX_SUGGESTIONS = 6;

export interface MentionQuery {
  query: string;
  /** Index of the "@" in the text. */
  atIndex: number;
}

/** The text before the caret ends in "@" and word characters: those characters are the query. */
export function findMentionQuery(textBeforeCaret: string): MentionQuery | null {
  const match = /@(\w*)$/.exec(textBeforeCaret);
  return match ? { query: match[1], atIndex: match.index } : null;
}

/** Members whose display name or user id contains the query (lower case), in member order. */
export function filterMentionSuggestions(members: readonly MemberEntry[], query: string): MemberEntry[] {
  const q = query.toLowerCase();
  return members
    .filter((m) => m.displayName.toLowerCase().includes(q) || m.userId.toLowerCase().includes(q))
    .slice(0, MAX_SUGGESTIONS);
}

/** Replaces "@" + query by "@", the name and a blank; the caret goes right after that blank. */
export function insertMention(text: string, mention: MentionQuery, displayName: string): { text: string; caret: number } {
  const inserted = `@${displayName} `;
  const end = mention.atIndex + 1 + mention.query.length;
  return { text: text.slice(0, mention.atIndex) + inserted + text.slice(end), caret: mention.atIndex + inserted.length };
}

const HTML_ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };
export function escapeHtml(text: string): string {
  return text.replace(/[&<>"]/g, (c) => HTML_ESCAPES[c]);
}

/** The navigation link of a user id as the Matrix specification defines it. */
export function userPermalink(userId: string): string {
  return `https://matrix.to/#/${encodeURIComponent(userId)}`;
}

/**
 * The mention data of a text, from the names remembered when suggestions were inserted (display
 * name → user id, in the order remembered). Null when none of those names is still in the text.
 */
export function buildMentionPayload(text: string, memory: ReadonlyMap<string, string>): MentionPayload | null {
  const found = [...memory].filter(([name]) => name !== '' && text.includes(`@${name}`));
  if (found.length === 0) return null;
  const mentionedUserIds = [...new Set(found.map(([, userId]) => userId))];
  // At each "@" the longest remembered name wins, so "@Jan de Vries" is not linked as "@Jan".
  const byLength = [...found].sort((a, b) => b[0].length - a[0].length);
  let formatted = '';
  let plainFrom = 0;
  let i = 0;
  while (i < text.length) {
    const hit = text[i] === '@' ? byLength.find(([name]) => text.startsWith(name, i + 1)) : undefined;
    if (!hit) {
      i += 1;
      continue;
    }
    const [name, userId] = hit;
    formatted += escapeHtml(text.slice(plainFrom, i));
    formatted += `<a href="${escapeHtml(userPermalink(userId))}">${escapeHtml(`@${name}`)}</a>`;
    i += 1 + name.length;
    plainFrom = i;
  }
  formatted += escapeHtml(text.slice(plainFrom));
  return { body: text, formattedBody: formatted, mentionedUserIds };
}
