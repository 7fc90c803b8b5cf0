import type { ReactNode } from 'react';

/** A label with its value at the right, the row of the settings and security cards. */
export function SettingsRow({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="vm-settings-row">
      <span>{label}</span>
      <span className="vm-settings-row-value">{children}</span>
    </div>
  );
}
