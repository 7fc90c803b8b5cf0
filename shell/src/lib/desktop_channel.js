// Injected into the application origin's pages only, in a script world of its own: pages cannot
// reach the shell's message channel, and pages of other origins (the identity provider's) get no
// such script at all. The front end raises "velmora-shell" events on its window with a JSON text;
// the two kinds the shell knows are passed on, checked, and anything else is dropped.
(() => {
  window.addEventListener('velmora-shell', (event) => {
    let message;
    try {
      message = JSON.parse(String(event.detail));
    } catch {
      return;
    }
    if (message?.kind === 'unread' && Number.isInteger(message.count) && message.count >= 0) {
      window.webkit.messageHandlers.desktop.postMessage({ kind: 'unread', count: message.count });
    } else if (message?.kind === 'attention') {
      window.webkit.messageHandlers.desktop.postMessage({ kind: 'attention' });
    }
  });
})();
