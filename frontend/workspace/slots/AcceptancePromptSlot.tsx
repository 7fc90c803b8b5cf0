// The question the selection gate asks before a conversation at ordinal 3 or higher opens. This plain form
// keeps the gate usable until the classification work brings the full prompt with its notices.
import { FocusTrap } from 'focus-trap-react';
import type { AcceptancePrompt } from '../selectionGate';

export interface AcceptancePromptProps {
  prompt: AcceptancePrompt;
  onAccept(): void;
  onDecline(): void;
}

export function AcceptancePromptSlot({ prompt, onAccept, onDecline }: AcceptancePromptProps) {
  return (
    <FocusTrap focusTrapOptions={{ escapeDeactivates: false, tabbableOptions: { displayCheck: 'none' } }}>
      <div className="vm-dialog-layer" onKeyDown={(event) => event.key === 'Escape' && onDecline()}>
        <div className="vm-dialog" role="alertdialog" aria-modal="true" aria-labelledby="vm-acceptance-title">
          <h2 id="vm-acceptance-title">Gerubriceerd gesprek</h2>
          <p>
            U opent <strong>{prompt.roomName}</strong>, gerubriceerd als <span style={{ color: prompt.color }}>{prompt.levelLabel}</span>.
          </p>
          <div className="vm-dialog-buttons">
            <button type="button" className="vm-secondary-button" onClick={onDecline}>
              Terug
            </button>
            <button type="button" className="vm-primary-button" style={{ background: prompt.color }} onClick={onAccept}>
              Openen
            </button>
          </div>
        </div>
      </div>
    </FocusTrap>
  );
}
