// Said instead of opening the call view where the engine cannot carry a call (see support.ts).
import { useTranslate } from '../i18n';
import { CameraIcon } from '../classification/icons';
import './calls.css';

export function CallsUnavailableNotice({ onClose }: { onClose(): void }) {
  const t = useTranslate();
  return (
    <div className="vm-incoming-call vm-calls-unavailable" role="alertdialog" aria-label={t('video.unavailableTitle')}>
      <span className="vm-incoming-call-icon">
        <CameraIcon size={20} />
      </span>
      <div className="vm-incoming-call-text">
        <strong>{t('video.unavailableTitle')}</strong>
        <span>{t('video.unavailable')}</span>
      </div>
      <button type="button" className="vm-incoming-decline" onClick={onClose}>
        {t('common.close')}
      </button>
    </div>
  );
}
