// The question asked before a conversation at ordinal 3 or higher opens. Its texts are fixed Dutch
// texts, shown in every interface language.
import { FocusTrap } from 'focus-trap-react';
import { useId } from 'react';
import { InfoIcon, WarningIcon } from './icons';
import { levelButtonFill, levelTextStyle } from './levelColours';
import { Alpha, promptNotices, tint } from './rules';
import './classification.css';

export interface AcceptancePromptProps {
  levelLabel: string;
  color: string;
  ordinal: number;
  roomName: string;
  archiveRequired: boolean;
  onAccept(): void;
  onDecline(): void;
}

export function AcceptancePrompt({ levelLabel, color, ordinal, roomName, archiveRequired, onAccept, onDecline }: AcceptancePromptProps) {
  const titleId = useId();
  const notices = promptNotices(ordinal, archiveRequired);
  return (
    <FocusTrap focusTrapOptions={{ escapeDeactivates: false, tabbableOptions: { displayCheck: 'none' } }}>
      <div
        className="vm-dialog-layer vm-acceptance-layer"
        onKeyDown={(event) => {
          if (event.key === 'Escape') onDecline();
        }}
      >
        <div className="vm-acceptance" role="alertdialog" aria-modal="true" aria-labelledby={titleId}>
          <div className="vm-acceptance-strip" style={{ background: color }} />
          <div className="vm-acceptance-body">
            <div className="vm-acceptance-icon" style={{ background: tint(color, Alpha.promptTint) }}>
              <WarningIcon size={28} color={color} />
            </div>
            <span className="vm-acceptance-chip vm-level-ink" style={{ background: tint(color, Alpha.promptTint), ...levelTextStyle(color) }}>
              <span className="vm-class-dot" style={{ background: color }} aria-hidden="true" />
              {levelLabel}
            </span>
            <h2 id={titleId}>Gerubriceerd gesprek</h2>
            <p>
              U opent <strong>{roomName}</strong>, gerubriceerd als <span className="vm-level-ink" style={{ ...levelTextStyle(color), fontWeight: 600 }}>{levelLabel}</span>.
            </p>
            {notices.length > 0 && (
              <ul className="vm-acceptance-notices">
                {notices.map((notice) => (
                  <li key={notice}>
                    <InfoIcon size={16} color={color} />
                    <span>{notice}</span>
                  </li>
                ))}
              </ul>
            )}
            <div className="vm-acceptance-buttons">
              <button type="button" className="vm-acceptance-back" onClick={onDecline}>
                Terug
              </button>
              <button type="button" className="vm-acceptance-open" style={{ background: levelButtonFill(color) }} onClick={onAccept}>
                Openen
              </button>
            </div>
          </div>
        </div>
      </div>
    </FocusTrap>
  );
}
