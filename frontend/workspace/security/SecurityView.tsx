// The security overview. Only the device label, the platform, the user id and the connection row
// come from the running system; everything else is a fixed demo value and is marked as simulated.
import { APP_VERSION } from '../../app/config';
import { deviceId, platformName } from '../../app/device';
import { ChevronLeftIcon } from '../../bridges/icons';
import { useTranslate } from '../../i18n';
import { PhoneIcon, ShieldTickIcon } from '../icons';
import { useAppStore } from '../../store';
import { SettingsRow as Row } from '../settings/SettingsRow';
import '../settings/settings.css';

/** Fixed until devices are really enrolled. */
const TRUST_STATUS: string = 'registered';

function Simulated() {
  const t = useTranslate();
  return <span className="vm-simulated">({t('common.simulated')})</span>;
}

export function SecurityView({ onBack }: { onBack(): void }) {
  const t = useTranslate();
  const userId = useAppStore((s) => s.userId);
  const syncState = useAppStore((s) => s.syncState);

  return (
    <section className="vm-settings" aria-label={t('nav.security')}>
      <header className="vm-settings-header">
        <button type="button" className="vm-icon-button" aria-label={t('settings.backToChats')} onClick={onBack}>
          <ChevronLeftIcon />
        </button>
        <h2>{t('nav.security')}</h2>
        <span className="vm-demo-chip">Demo</span>
      </header>

      <div className="vm-settings-card vm-security-status">
        <span className="vm-security-shield">
          <ShieldTickIcon size={28} />
        </span>
        <div>
          <p className="vm-security-status-title">
            {t('settings.deviceRegistered')} <Simulated />
          </p>
          <p className="vm-settings-muted">{t('settings.deviceRegisteredDescription')}</p>
        </div>
      </div>

      <section className="vm-settings-section">
        <h3>{t('common.device')}</h3>
        <div className="vm-settings-card">
          <Row label={t('settings.deviceId')}>
            <code data-testid="device-id">{deviceId}</code>
          </Row>
          <Row label={t('common.platform')}>{platformName}</Row>
          <Row label={t('settings.appVersion')}>{APP_VERSION}</Row>
          <Row label={t('auth.username')}>{userId ?? '—'}</Row>
        </div>
      </section>

      <section className="vm-settings-section">
        <h3>{t('common.policy')}</h3>
        <div className="vm-settings-card">
          <Row label={t('settings.trustStatus')}>
            {TRUST_STATUS === 'registered' ? (
              <span className="vm-settings-good">{t('settings.trusted')}</span>
            ) : (
              <span className="vm-settings-warn">{t('common.unknown')}</span>
            )}{' '}
            <Simulated />
          </Row>
          <Row label={t('settings.managedDevice')}>
            {t('common.no')} <Simulated />
          </Row>
          <Row label={t('settings.appCompliant')}>
            <span className="vm-settings-good">{t('common.yes')}</span> <Simulated />
          </Row>
          <Row label={t('common.connection')}>
            {syncState === 'syncing' ? (
              <>
                <span className="vm-settings-good">{t('common.secured')}</span> <Simulated />
              </>
            ) : (
              <span className="vm-settings-muted">{syncState}</span>
            )}
          </Row>
        </div>
      </section>

      <section className="vm-settings-section">
        <h3>{t('settings.activeSessions')}</h3>
        <div className="vm-settings-card">
          <div className="vm-settings-row">
            <PhoneIcon />
            <span className="vm-security-session">
              <span>{t('settings.thisDevice', { platform: platformName })}</span>
              <span className="vm-settings-muted">{t('settings.lastActivityNow')}</span>
            </span>
            <span className="vm-security-dot" aria-hidden="true" />
          </div>
        </div>
      </section>

      <footer className="vm-settings-footer">
        <p>{t('settings.futureFeatures')}</p>
      </footer>
    </section>
  );
}
