// The settings screen: profile, connected accounts, theme, language, system state, the way to the
// security overview, and signing out. Its state starts afresh each time the tab is shown.
import { useEffect, useId, useRef, useState } from 'react';
import { APP_VERSION } from '../../app/config';
import { signOut } from '../../auth';
import { ConnectedAccounts } from '../../bridges';
import { requestNotificationPermission, setSystemNotificationsEnabled, useSystemNotificationsEnabled } from '../../desktop';
import { currentLanguage, LANGUAGES, setLanguage, useTranslate } from '../../i18n';
import { getOwnProfile, getServerName, localpart as localpartOf, setOwnAvatarUrl, setOwnDisplayName, uploadMedia, useMediaObjectUrl } from '../../matrix';
import { useAppStore } from '../../store';
import { SettingsRow as Row } from './SettingsRow';
import { ChevronLeftIcon } from '../../bridges/icons';
import { MoonIcon, PhotoCameraIcon, SunIcon } from '../icons';
import { avatarInitial, avatarSource, displayNameToSave } from './profile';
import './settings.css';

export interface SettingsViewProps {
  onBack(): void;
  onOpenSecurity(): void;
}

function Avatar({ reference, initial }: { reference: string | null; initial: string }) {
  const source = avatarSource(reference);
  const media = useMediaObjectUrl(source?.kind === 'media' ? source.url : null);
  const url = source?.kind === 'direct' ? source.url : media.objectUrl;
  return url ? <img src={url} alt="" className="vm-settings-avatar-image" /> : <span>{initial}</span>;
}

function ProfileSection() {
  const t = useTranslate();
  const userId = useAppStore((s) => s.userId) ?? '';
  const localpart = localpartOf(userId);
  const [name, setName] = useState(localpart);
  const [avatar, setAvatar] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);
  const preview = useRef<string | null>(null);

  useEffect(() => {
    let current = true;
    getOwnProfile().then(
      (profile) => {
        if (!current) return;
        if (profile.displayName) setName(profile.displayName);
        if (profile.avatarUrl) setAvatar(profile.avatarUrl);
      },
      () => undefined,
    );
    return () => {
      current = false;
      if (preview.current) URL.revokeObjectURL(preview.current);
    };
  }, []);

  const save = async () => {
    setBusy(true);
    try {
      await setOwnDisplayName(displayNameToSave(name, localpart));
    } catch (error) {
      console.error('[Velmora] Failed to save display name:', error);
    } finally {
      setBusy(false);
    }
  };

  const changePhoto = async (file: File) => {
    setBusy(true);
    try {
      const contentUri = await uploadMedia(file);
      await setOwnAvatarUrl(contentUri);
      if (preview.current) URL.revokeObjectURL(preview.current);
      preview.current = URL.createObjectURL(file);
      setAvatar(preview.current);
    } catch (error) {
      console.error('[Velmora] Failed to upload avatar:', error);
    } finally {
      setBusy(false);
    }
  };

  return (
    <section className="vm-settings-section">
      <h3>{t('settings.profile')}</h3>
      <div className="vm-settings-card vm-settings-profile">
        <button
          type="button"
          className="vm-settings-avatar"
          title={t('settings.changeAvatar')}
          aria-label={t('settings.changeAvatar')}
          disabled={busy}
          onClick={() => fileInput.current?.click()}
        >
          <Avatar reference={avatar} initial={avatarInitial(name, localpart)} />
          <span className="vm-settings-avatar-camera" aria-hidden="true">
            <PhotoCameraIcon color="#fff" />
          </span>
        </button>
        <input
          ref={fileInput}
          type="file"
          accept="image/*"
          hidden
          onChange={(event) => {
            const file = event.target.files?.[0];
            event.target.value = '';
            if (file) void changePhoto(file);
          }}
        />
        <div className="vm-settings-profile-fields">
          <label className="vm-field-label" htmlFor="vm-settings-display-name">
            {t('settings.displayName')}
          </label>
          <div className="vm-settings-name-row">
            <input
              id="vm-settings-display-name"
              className="vm-field"
              placeholder={localpart}
              value={name}
              onChange={(event) => setName(event.target.value)}
            />
            <button type="button" className="vm-primary-button" disabled={busy} onClick={() => void save()}>
              {busy ? '...' : t('settings.saveProfile')}
            </button>
          </div>
          <p className="vm-settings-user-id">{userId}</p>
        </div>
      </div>
    </section>
  );
}

function SystemNotificationsSection() {
  const t = useTranslate();
  const enabled = useSystemNotificationsEnabled();
  const titleId = useId();
  const hintId = useId();
  return (
    <section className="vm-settings-section">
      <h3 id={titleId}>{t('settings.systemNotifications')}</h3>
      <label className="vm-settings-card vm-settings-row">
        <span id={hintId}>{t('settings.systemNotificationsHint')}</span>
        <input
          type="checkbox"
          role="switch"
          className="vm-settings-row-value"
          aria-labelledby={titleId}
          aria-describedby={hintId}
          checked={enabled}
          onChange={(event) => {
            setSystemNotificationsEnabled(event.target.checked);
            // Turning them on is the moment to ask, with the user's own gesture behind the question.
            if (event.target.checked) requestNotificationPermission();
          }}
        />
      </label>
    </section>
  );
}

export function SettingsView({ onBack, onOpenSecurity }: SettingsViewProps) {
  const t = useTranslate();
  const theme = useAppStore((s) => s.theme);
  const syncState = useAppStore((s) => s.syncState);
  const toggleTheme = useAppStore((s) => s.toggleTheme);
  const language = currentLanguage();

  return (
    <section className="vm-settings" aria-label={t('settings.title')}>
      <header className="vm-settings-header">
        <button type="button" className="vm-icon-button" title={t('settings.backToChats')} aria-label={t('settings.backToChats')} onClick={onBack}>
          <ChevronLeftIcon />
        </button>
        <h2>{t('settings.title')}</h2>
      </header>

      <ProfileSection />
      <ConnectedAccounts />

      <section className="vm-settings-section">
        <h3>{t('settings.theme')}</h3>
        <button type="button" className="vm-settings-card vm-settings-row vm-settings-row-button" onClick={toggleTheme}>
          {theme === 'dark' ? <MoonIcon /> : <SunIcon />}
          <span>{t('settings.theme')}</span>
          <span className="vm-settings-row-value">{theme === 'dark' ? t('settings.darkMode') : t('settings.lightMode')}</span>
        </button>
      </section>

      <SystemNotificationsSection />

      <section className="vm-settings-section">
        <h3>{t('settings.language')}</h3>
        <div className="vm-settings-languages">
          {LANGUAGES.map(({ code, label, flag }) => (
            <button
              key={code}
              type="button"
              className="vm-settings-language"
              aria-pressed={language === code}
              onClick={() => setLanguage(code)}
            >
              <span aria-hidden="true">{flag}</span> {label}
            </button>
          ))}
        </div>
      </section>

      <section className="vm-settings-section">
        <h3>{t('common.system')}</h3>
        <div className="vm-settings-card">
          <Row label={t('settings.sync')}>
            {syncState === 'syncing' ? <span className="vm-settings-good">{t('common.active')}</span> : <span className="vm-settings-muted">{syncState}</span>}
          </Row>
          <Row label={t('settings.homeserver')}>{getServerName()}</Row>
          <Row label={t('settings.protocol')}>Matrix</Row>
        </div>
      </section>

      <section className="vm-settings-section">
        <h3>{t('nav.security')}</h3>
        <button type="button" className="vm-settings-card vm-settings-row vm-settings-row-button" onClick={onOpenSecurity}>
          <span>{t('settings.deviceSecurity')}</span>
          <span className="vm-settings-row-value vm-settings-good">{t('settings.trusted')} ›</span>
        </button>
      </section>

      <button type="button" className="vm-settings-logout" onClick={() => void signOut().catch((error) => console.error('[Velmora] Sign-out failed:', error))}>
        {t('auth.logout')}
      </button>

      <footer className="vm-settings-footer">
        <p>Velmora by Ostrel</p>
        <p className="vm-settings-version">v{APP_VERSION}</p>
      </footer>
    </section>
  );
}
