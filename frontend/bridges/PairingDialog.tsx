// The pairing dialog: one session from the platform's instructions to success or failure.
import { useEffect, useRef, useState } from 'react';
import { FocusTrap } from 'focus-trap-react';
import { useTranslate } from '../i18n';
import { bridgePairingNotSupportedDefault, INLINE_DEFAULTS } from '../i18n/locales/usedKeys';
import { useAppStore } from '../store';
import { CloseIcon, PlatformGlyph, TickIcon, WarningIcon } from './icons';
import { LinkingCode } from './LinkingCode';
import { INITIAL_PAIRING, PairingSession, type PairingError, type PairingState } from './pairingSession';
import { pairingPlatform } from './platforms';
import { fillUnderWhite } from '../theme/contrast';

function usePairingSession(platform: string) {
  const [state, setState] = useState<PairingState>(INITIAL_PAIRING);
  const session = useRef<PairingSession | null>(null);
  if (session.current === null) {
    session.current = new PairingSession(platform, () => useAppStore.getState().userId, setState);
  }
  // Unmounting is closing: both timers stop and a late start answer is dropped.
  useEffect(() => {
    const current = session.current;
    return () => current?.close();
  }, []);
  return { state, session: session.current };
}

/**
 * Keeps the keyboard in the card: each step replaces the buttons of the one before, which would drop
 * focus to the page behind the modal; Escape closes from wherever focus is.
 */
function useCardFocus(step: string, onEscape: () => void) {
  const card = useRef<HTMLDivElement>(null);
  const escape = useRef(onEscape);
  escape.current = onEscape;
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => event.key === 'Escape' && escape.current();
    document.addEventListener('keydown', onKeyDown);
    return () => document.removeEventListener('keydown', onKeyDown);
  }, []);
  useEffect(() => {
    const element = card.current;
    if (element && !element.contains(document.activeElement)) element.focus();
  }, [step]);
  return card;
}

export function PairingDialog({ platform, onClose }: { platform: string; onClose(): void }) {
  const t = useTranslate();
  const { state, session } = usePairingSession(platform);
  const look = pairingPlatform(platform);
  // The platform's colour, darkened where white text on it would not read.
  const accent = { background: fillUnderWhite(look.dialogColor), color: '#fff' };
  const close = () => {
    session.close();
    onClose();
  };
  const card = useCardFocus(state.step, close);

  const errorText = (error: PairingError): string => {
    switch (error.kind) {
      case 'notSupported':
        return t('settings.bridgePairingNotSupported', { platform, defaultValue: bridgePairingNotSupportedDefault(platform) });
      case 'timeout':
        return t('settings.bridgePairingTimeout', { defaultValue: INLINE_DEFAULTS['settings.bridgePairingTimeout'] });
      case 'failed':
        return t('settings.bridgePairingFailed', { defaultValue: INLINE_DEFAULTS['settings.bridgePairingFailed'] });
      case 'message':
        return error.text;
    }
  };

  return (
    <FocusTrap
      focusTrapOptions={{
        escapeDeactivates: false,
        allowOutsideClick: true,
        initialFocus: () => card.current?.querySelector<HTMLElement>('.vm-pairing-button') ?? false,
        fallbackFocus: () => card.current ?? document.body,
        // The card is always displayed while mounted; skipping the layout check also works in jsdom.
        tabbableOptions: { displayCheck: 'none' },
      }}
    >
      <div className="vm-pairing-layer">
        <div ref={card} tabIndex={-1} className="vm-pairing" role="dialog" aria-modal="true" aria-label={t('settings.bridgePairingTitle', { platform })}>
          <header className="vm-pairing-head">
            <span className="vm-pairing-tile" style={{ background: look.tileTint }}>
              <PlatformGlyph glyph={look.glyph} color={look.dialogColor} />
            </span>
            <h2>{t('settings.bridgePairingTitle', { platform })}</h2>
            <button type="button" className="vm-icon-button" aria-label={t('common.close')} onClick={close}>
              <CloseIcon />
            </button>
          </header>

          {state.step === 'intro' && (
            <>
              <ol className="vm-pairing-steps">
                {[t('settings.bridgePairingStep1', { platform }), t(look.step2Key)].map((text, index) => (
                  <li key={index}>
                    <span className="vm-pairing-step-number" style={accent}>
                      {index + 1}
                    </span>
                    {text}
                  </li>
                ))}
              </ol>
              <button type="button" className="vm-pairing-button" style={accent} onClick={() => session.begin()}>
                {t('settings.bridgeCouple')}
              </button>
            </>
          )}

          {state.step === 'qr' && (
            <>
              <p className="vm-pairing-text">{t(look.step2Key)}</p>
              {state.code === null ? (
                <div className="vm-linking-placeholder" role="status">
                  <span className="vm-spinner" aria-hidden="true" />
                  {t('settings.bridgePairingGenerating')}
                </div>
              ) : (
                <>
                  <LinkingCode code={state.code} label={t('settings.bridgePairingTitle', { platform })} />
                  <p className="vm-pairing-text" role="status">
                    {t('settings.bridgePairingWaiting', { defaultValue: INLINE_DEFAULTS['settings.bridgePairingWaiting'] })}
                  </p>
                </>
              )}
              <button type="button" className="vm-text-button vm-wide-button" onClick={close}>
                {t('settings.bridgePairingCancel')}
              </button>
            </>
          )}

          {state.step === 'success' && (
            <>
              <div className="vm-pairing-outcome" style={{ background: `${look.dialogColor}20` }}>
                <TickIcon color={look.dialogColor} />
              </div>
              <p className="vm-pairing-outcome-title">{`${platform} ${t('settings.bridgeConnected')}`}</p>
              <p className="vm-pairing-text">{t('settings.bridgePairingSuccess')}</p>
              <button type="button" className="vm-pairing-button" style={accent} onClick={close}>
                {t('settings.bridgePairingClose')}
              </button>
            </>
          )}

          {state.step === 'error' && (
            <>
              <div className="vm-pairing-outcome vm-pairing-outcome-error">
                <WarningIcon />
              </div>
              <p className="vm-pairing-text" role="alert">
                {state.error && errorText(state.error)}
              </p>
              <button type="button" className="vm-pairing-button" style={accent} onClick={() => session.begin()}>
                {t('settings.bridgePairingRetry', { defaultValue: INLINE_DEFAULTS['settings.bridgePairingRetry'] })}
              </button>
              <button type="button" className="vm-text-button vm-wide-button" onClick={close}>
                {t('settings.bridgePairingCancel')}
              </button>
            </>
          )}
        </div>
      </div>
    </FocusTrap>
  );
}
