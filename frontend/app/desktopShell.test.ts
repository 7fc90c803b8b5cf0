import { i18n, setLanguage, translate } from '../i18n';
import { keepFailurePageTexts, postToShell } from './desktopShell';

describe('messages to the desktop shell', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('go nowhere in a browser', () => {
    expect(() => postToShell('callView', true)).not.toThrow();
  });

  it("keep the failure page in the user's language", async () => {
    const postMessage = vi.fn();
    vi.stubGlobal('webkit', { messageHandlers: { failurePage: { postMessage } } });
    keepFailurePageTexts(i18n, translate);
    expect(postMessage).toHaveBeenLastCalledWith({
      title: 'Velmora is gestopt',
      message: 'De weergave van Velmora is twee keer kort na elkaar onverwacht gestopt.',
      action: 'Opnieuw proberen',
    });
    setLanguage('en');
    await vi.waitFor(() => expect(postMessage).toHaveBeenLastCalledWith(expect.objectContaining({ title: 'Velmora has stopped' })));
    setLanguage('nl');
  });
});
