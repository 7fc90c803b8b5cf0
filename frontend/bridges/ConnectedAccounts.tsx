// The connected-accounts section of the settings view: one row per bridge connection, and the
// pairing dialog for a row that is not connected yet.
import { useCallback, useEffect, useState } from 'react';
import { listBridgeConnections, type BridgeConnection } from '../api';
import { useTranslate } from '../i18n';
import { PairingDialog } from './PairingDialog';
import { connectionStatusLine, pairingPlatform } from './platforms';

export function ConnectedAccounts() {
  const t = useTranslate();
  const [connections, setConnections] = useState<BridgeConnection[]>([]);
  const [pairing, setPairing] = useState<string | null>(null);

  // A failed load leaves the list that was shown.
  const load = useCallback(() => {
    listBridgeConnections().then(setConnections, () => undefined);
  }, []);
  useEffect(load, [load]);

  return (
    <section className="vm-settings-section" aria-label={t('settings.bridges')}>
      <h3>{t('settings.bridges')}</h3>
      <div className="vm-settings-card">
        {connections.length === 0 && <p className="vm-settings-empty">{t('settings.noBridges')}</p>}
        {connections.map((connection, index) => {
          const look = pairingPlatform(connection.platform);
          const status = connectionStatusLine(connection);
          return (
            <div key={`${connection.platform}-${index}`} className="vm-settings-row vm-bridge-row" data-platform={connection.platform}>
              <span className="vm-bridge-badge" style={look.badge}>
                {look.letters}
              </span>
              <span className="vm-bridge-text">
                <span className="vm-bridge-label">{look.label}</span>
                <span className="vm-bridge-status">{'text' in status ? status.text : t(status.key)}</span>
              </span>
              {connection.connected ? (
                <span className="vm-bridge-connected" aria-label={t('settings.bridgeConnected')}>
                  ✓
                </span>
              ) : (
                <button type="button" className="vm-primary-button" onClick={() => setPairing(connection.platform)}>
                  {t('settings.bridgeCouple')}
                </button>
              )}
            </div>
          );
        })}
      </div>
      {pairing !== null && (
        <PairingDialog
          platform={pairing}
          onClose={() => {
            setPairing(null);
            load();
          }}
        />
      )}
    </section>
  );
}
