// What the front end tells the desktop shell: the number of unread conversations (the launcher
// badge) and that a mention wants the user's attention (the window's urgency hint). The page only
// raises an event on its own window; the shell's script, injected into the application origin alone
// and living in a script world of its own, passes it on. In a browser nobody listens.

export const SHELL_EVENT = 'velmora-shell';

export type ShellMessage = { kind: 'unread'; count: number } | { kind: 'attention' };

export function tellShell(message: ShellMessage): void {
  window.dispatchEvent(new CustomEvent(SHELL_EVENT, { detail: JSON.stringify(message) }));
}
