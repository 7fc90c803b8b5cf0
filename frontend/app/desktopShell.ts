// Messages to the desktop shell, which listens on named channels of the system web view
// (window.webkit.messageHandlers). In a browser there is no shell and the messages go nowhere.

interface ShellChannel {
  postMessage(message: unknown): void;
}

/** Posts to one of the shell's channels; does nothing where there is no such channel. */
export function postToShell(channel: string, message: unknown): void {
  const handlers = (window as { webkit?: { messageHandlers?: Record<string, ShellChannel | undefined> } }).webkit
    ?.messageHandlers;
  handlers?.[channel]?.postMessage(message);
}

/**
 * Keeps the desktop shell's failure page (shown when the page's process dies twice in a short
 * time, when no script of ours can run) in the user's language: now and at every change.
 */
export function keepFailurePageTexts(
  localisation: { on(event: 'languageChanged', listener: () => void): void },
  translate: (key: string) => string,
): void {
  const post = () =>
    postToShell('failurePage', {
      title: translate('desktop.stoppedTitle'),
      message: translate('desktop.stoppedMessage'),
      action: translate('common.retry'),
    });
  post();
  localisation.on('languageChanged', post);
}
