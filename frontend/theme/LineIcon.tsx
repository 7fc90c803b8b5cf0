// The base of every line icon in the interface: a 24-unit stroke drawing in the current text colour.
// Icons are decorative; the button or row around each carries the accessible name.
import type { ReactNode } from 'react';

export type LineIconProps = { size?: number; color?: string };

export function LineIcon({ size = 20, color = 'currentColor', children }: LineIconProps & { children: ReactNode }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke={color}
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {children}
    </svg>
  );
}
