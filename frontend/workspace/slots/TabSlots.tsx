// Stand-ins for the settings and security screens, which come with their own work. Each keeps the
// navigation contract of the real screen: back returns to the chats, settings links to security.
import { useTranslate } from '../../i18n';

export interface TabScreenProps {
  onBack(): void;
  /** Settings only: its link to the security overview. */
  onOpenSecurity?(): void;
}

export function SettingsSlot({ onBack, onOpenSecurity }: TabScreenProps) {
  const t = useTranslate();
  return (
    <section className="vm-tab-screen" aria-label={t('settings.title')}>
      <button type="button" className="vm-link-button" onClick={onBack}>
        {t('settings.backToChats')}
      </button>
      <h2>{t('settings.title')}</h2>
      <button type="button" className="vm-link-button" onClick={onOpenSecurity}>
        {t('nav.security')}
      </button>
    </section>
  );
}

export function SecuritySlot({ onBack }: TabScreenProps) {
  const t = useTranslate();
  return (
    <section className="vm-tab-screen" aria-label={t('nav.security')}>
      <button type="button" className="vm-link-button" onClick={onBack}>
        {t('settings.backToChats')}
      </button>
      <h2>{t('nav.security')}</h2>
    </section>
  );
}
