// The external contact dialog: choose one of the organisation's active bridges, give the contact's
// address there, and open a new conversation with them. Its texts are fixed Dutch texts. It stays
// mounted with the workspace so that a failed reload keeps the earlier choice and typing.
import { useEffect, useId, useState, type FormEvent } from 'react';
import { FocusTrap } from 'focus-trap-react';
import { listBridges, type Bridge } from '../api';
import { translate } from '../i18n';
import { errorTextKey } from '../workspace/errorText';
import { startExternalConversation } from './externalContact';
import { ChevronLeftIcon } from './icons';
import { externalContactStyle } from './platforms';

export interface ExternalContactDialogProps {
  open: boolean;
  onClose(): void;
  /** The new room; the workspace opens it without the selection gate. */
  onOpened(roomId: string): void;
}

export function ExternalContactDialog({ open, onClose, onOpened }: ExternalContactDialogProps) {
  const [bridges, setBridges] = useState<Bridge[]>([]);
  const [chosen, setChosen] = useState<Bridge | null>(null);
  const [contactId, setContactId] = useState('');
  const [displayName, setDisplayName] = useState('');
  const [busy, setBusy] = useState(false);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const contactFieldId = useId();
  const nameFieldId = useId();

  const resetForm = () => {
    setChosen(null);
    setContactId('');
    setDisplayName('');
  };

  useEffect(() => {
    if (!open) return;
    let current = true;
    setLoading(true);
    listBridges().then(
      (all) => {
        if (!current) return;
        setBridges(all.filter((bridge) => bridge.status === 'Active'));
        resetForm();
        setError(null);
      },
      () => current && setError('Bridges laden mislukt'),
    ).finally(() => current && setLoading(false));
    return () => {
      current = false;
    };
  }, [open]);

  if (!open) return null;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!chosen || !contactId.trim() || busy) return;
    setBusy(true);
    setError(null);
    try {
      const roomId = await startExternalConversation(chosen, contactId, displayName);
      onOpened(roomId);
      resetForm();
      onClose();
    } catch (failure) {
      setError(translate(errorTextKey(failure)));
    } finally {
      setBusy(false);
    }
  };

  const errorBox = error && (
    <div className="vm-dialog-error" role="alert">
      {error}
    </div>
  );
  const style = chosen && externalContactStyle(chosen.type);

  return (
    <FocusTrap focusTrapOptions={{ escapeDeactivates: false, allowOutsideClick: true, fallbackFocus: () => document.body, tabbableOptions: { displayCheck: 'none' } }}>
      <div className="vm-dialog-layer" onKeyDown={(event) => event.key === 'Escape' && onClose()}>
        <div className="vm-dialog" role="dialog" aria-modal="true" aria-label="Extern contact">
          <header className="vm-dialog-head">
            <h2>Extern contact</h2>
            <p>Start een gesprek via een extern platform</p>
          </header>
          {loading ? (
            <div className="vm-external-loading" role="status" aria-label="Laden">
              <span className="vm-spinner" aria-hidden="true" />
            </div>
          ) : bridges.length === 0 ? (
            <>
              <p className="vm-external-empty">Geen actieve bridges beschikbaar</p>
              <p className="vm-external-hint">Vraag een beheerder om een bridge te activeren</p>
              {errorBox}
              <div className="vm-dialog-buttons">
                <button type="button" className="vm-text-button" onClick={onClose}>
                  Sluiten
                </button>
              </div>
            </>
          ) : chosen === null || style === null ? (
            <>
              <h3 className="vm-external-heading">Kies een platform</h3>
              <div className="vm-external-grid">
                {bridges.map((bridge) => {
                  const look = externalContactStyle(bridge.type);
                  return (
                    <button
                      key={bridge.id}
                      type="button"
                      className="vm-external-tile"
                      style={{ background: look.tint, borderColor: look.border }}
                      onClick={() => {
                        setChosen(bridge);
                        setError(null);
                      }}
                    >
                      <span className="vm-external-letters" style={{ borderColor: look.border, color: look.color }}>
                        {look.letters}
                      </span>
                      <span className="vm-external-type" style={{ color: look.color }}>
                        {bridge.type}
                      </span>
                      <span className="vm-external-name">{bridge.name}</span>
                    </button>
                  );
                })}
              </div>
              {errorBox}
              <div className="vm-dialog-buttons">
                <button type="button" className="vm-text-button" onClick={onClose}>
                  Annuleren
                </button>
              </div>
            </>
          ) : (
            <form onSubmit={submit} autoComplete="off">
              <div className="vm-external-chosen">
                <button
                  type="button"
                  className="vm-icon-button"
                  aria-label="Terug"
                  onClick={() => {
                    setChosen(null);
                    setError(null);
                  }}
                >
                  <ChevronLeftIcon />
                </button>
                <span className="vm-external-chip" style={{ background: style.tint, color: style.color, borderColor: style.border }}>
                  <strong>{style.letters}</strong> {chosen.type}
                </span>
              </div>
              <label className="vm-field-label" htmlFor={contactFieldId}>
                Contact ID
              </label>
              <input
                id={contactFieldId}
                className="vm-field"
                required
                autoFocus
                placeholder={style.placeholder}
                value={contactId}
                onChange={(event) => setContactId(event.target.value)}
              />
              <label className="vm-field-label" htmlFor={nameFieldId}>
                Weergavenaam <span className="vm-field-optional">(optioneel)</span>
              </label>
              <input
                id={nameFieldId}
                className="vm-field"
                placeholder="bijv. J. Jansen"
                value={displayName}
                onChange={(event) => setDisplayName(event.target.value)}
              />
              {errorBox}
              <div className="vm-dialog-buttons">
                <button type="button" className="vm-text-button" onClick={onClose}>
                  Annuleren
                </button>
                <button type="submit" className="vm-primary-button" disabled={busy || !contactId.trim()}>
                  {busy ? 'Aanmaken...' : 'Start gesprek'}
                </button>
              </div>
            </form>
          )}
        </div>
      </div>
    </FocusTrap>
  );
}
