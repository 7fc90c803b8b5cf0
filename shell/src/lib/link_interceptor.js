// Injected into every page of the window, in a script world of its own so that pages cannot
// reach the shell's message channel. A click the page left alone, made with the primary button
// and without Meta or Alt, on an anchor with an address that either targets "_blank" or was made
// with Ctrl or Shift, goes to the system's default handler instead of the web view when its
// scheme is http, https, mailto or tel. Everything else stays with the web view.
(() => {
  const schemes = new Set(['http:', 'https:', 'mailto:', 'tel:']);
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const start = event.target instanceof Element ? event.target : event.target?.parentElement;
    const anchor = start?.closest('a[href], area[href]');
    if (!anchor) return;
    if (anchor.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(anchor.href, document.baseURI);
    } catch {
      return;
    }
    if (!schemes.has(url.protocol)) return;
    event.preventDefault();
    window.webkit.messageHandlers.opener.postMessage(url.href);
  });
})();
