// The classification change dialog: one option per active catalogue level, the escalation warning,
// an optional justification, and the save that writes the room's classification state.
import { useId, useState } from 'react';
import { useTranslate } from '../i18n';
import { useAppStore } from '../store';
import { DialogFrame } from '../workspace/dialogs/DialogFrame';
import { useDialogAction } from '../workspace/dialogs/useDialogAction';
import { WarningIcon } from './icons';
import { isEscalation } from './rules';
import { saveRoomClassification } from './save';
import type { CatalogLevel } from './types';
import './classification.css';

export interface ClassificationDialogProps {
  open: boolean;
  roomId: string;
  roomName: string;
  /** The conversation's `levelCode`, or null when it is unclassified. */
  currentCode: string | null;
  onClose(): void;
}

/** Each opening mounts the form afresh: current level selected, no justification, no error. */
export function ClassificationDialog(props: ClassificationDialogProps) {
  return props.open ? <ClassificationForm {...props} /> : null;
}

function LevelOption({ level, current, selected, onSelect }: { level: CatalogLevel; current: boolean; selected: boolean; onSelect(): void }) {
  const t = useTranslate();
  const labelId = useId();
  return (
    <label className={`vm-level-option${selected ? ' vm-level-option-selected' : ''}`}>
      <input type="radio" name="classification-level" className="vm-level-radio" checked={selected} onChange={onSelect} aria-labelledby={labelId} />
      <span className="vm-class-dot" style={{ background: level.color }} aria-hidden="true" />
      <span className="vm-level-text">
        <span className="vm-level-head">
          <span id={labelId} className="vm-level-label">{level.label}</span>
          {current && <span className="vm-level-current">{t('classification.current')}</span>}
        </span>
        {level.description && <span className="vm-level-description">{level.description}</span>}
        <span className="vm-level-rules">
          <span>
            {t('classification.archiving')}: {level.archivingRequired ? t('common.required') : t('common.optional')}
          </span>
          <span>
            {t('classification.federation')}: {level.federationAllowed ? t('common.yes') : t('common.no')}
          </span>
          {typeof level.retentionDays === 'number' && <span>{t('classification.retentionDays', { days: level.retentionDays })}</span>}
        </span>
      </span>
    </label>
  );
}

function ClassificationForm({ roomId, roomName, currentCode, onClose }: ClassificationDialogProps) {
  const t = useTranslate();
  const levels = useAppStore((s) => s.catalogLevels);
  const [selected, setSelected] = useState<string | null>(currentCode);
  const [justification, setJustification] = useState('');
  const { busy, error, run } = useDialogAction();
  const justificationId = useId();

  // "Huidig" and the unchanged check compare exactly: a room stored as "public" may be rewritten as "PUBLIC".
  const changed = selected !== null && selected !== currentCode;

  const save = () => {
    if (selected === null || busy) return;
    void run(async () => {
      await saveRoomClassification(roomId, selected, justification);
      onClose();
    });
  };

  return (
    <DialogFrame
      title={t('classification.set')}
      description={roomName}
      closeLabel={t('common.cancel')}
      submitLabel={busy ? t('classification.saving') : t('classification.set')}
      submitDisabled={busy || !changed}
      error={error && t(error)}
      onClose={onClose}
      onSubmit={save}
      scrollingBody
    >
      <div className="vm-level-list" role="radiogroup" aria-label={t('classification.title')}>
        {levels
          .filter((level) => level.isActive)
          .map((level) => (
            <LevelOption
              key={level.code}
              level={level}
              current={level.code === currentCode}
              selected={level.code === selected}
              onSelect={() => setSelected(level.code)}
            />
          ))}
      </div>
      {isEscalation(currentCode, selected) && (
        <div className="vm-escalation" role="note">
          <WarningIcon size={18} />
          <div>
            <strong>{t('classification.escalationWarning')}</strong>
            <p>{t('classification.escalationDetail')}</p>
          </div>
        </div>
      )}
      {changed && (
        <>
          <label className="vm-field-label" htmlFor={justificationId}>
            {t('classification.justification')}
          </label>
          <textarea
            id={justificationId}
            className="vm-field vm-justification"
            rows={2}
            placeholder={t('classification.justificationPlaceholder')}
            value={justification}
            onChange={(event) => setJustification(event.target.value)}
          />
        </>
      )}
    </DialogFrame>
  );
}
