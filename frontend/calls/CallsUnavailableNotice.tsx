// Said instead of opening the call view where the engine cannot carry a call (see support.ts).
import { useTranslate } from '../i18n';
import { CallToast } from './CallToast';

export function CallsUnavailableNotice({ onClose }: { onClose(): void }) {
  const t = useTranslate();
  return (
    <CallToast className="vm-calls-unavailable" title={t('video.unavailableTitle')} lines={<span>{t('video.unavailable')}</span>}>
      <button type="button" className="vm-incoming-decline" onClick={onClose}>
        {t('common.close')}
      </button>
    </CallToast>
  );
}
