// A device-linking code shown as a QR code for the phone to scan.
import { useMemo } from 'react';
import QRCode from 'qrcode';
import { translate as t } from '../i18n';

const SIZE = 200;
const QUIET_ZONE = 2;

/** The dark modules of the code as one SVG path, in module units. */
export function qrPath(text: string): { path: string; span: number } {
  const { modules } = QRCode.create(text, { errorCorrectionLevel: 'M' });
  let path = '';
  for (let row = 0; row < modules.size; row += 1) {
    for (let col = 0; col < modules.size; col += 1) {
      if (modules.get(row, col)) path += `M${col + QUIET_ZONE} ${row + QUIET_ZONE}h1v1h-1z`;
    }
  }
  return { path, span: modules.size + 2 * QUIET_ZONE };
}

export function PairingQr({ code }: { code: string }) {
  const { path, span } = useMemo(() => qrPath(code.trim()), [code]);
  const caption = t('chat.scanWhatsApp');
  return (
    <div className="vm-pairing-card">
      <svg width={SIZE} height={SIZE} viewBox={`0 0 ${span} ${span}`} role="img" aria-label={caption} shapeRendering="crispEdges">
        <rect width={span} height={span} fill="#fff" />
        <path d={path} fill="#000" />
      </svg>
      <p>{caption}</p>
    </div>
  );
}
