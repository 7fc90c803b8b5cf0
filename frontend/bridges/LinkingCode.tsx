// The linking code as a QR symbol: level M, smallest version, 200 × 200 px, black on white and no
// quiet zone of its own: the white frame around it (12 px, bridges.css) provides the margin.
import { useMemo } from 'react';
import QRCode from 'qrcode';

export const LINKING_CODE_SIZE = 200;

/** The dark modules as one SVG path in module units, and the symbol's width in modules. */
export function linkingCodePath(text: string): { path: string; modules: number } {
  const { modules } = QRCode.create(text, { errorCorrectionLevel: 'M' });
  let path = '';
  for (let row = 0; row < modules.size; row += 1) {
    for (let col = 0; col < modules.size; col += 1) {
      if (modules.get(row, col)) path += `M${col} ${row}h1v1h-1z`;
    }
  }
  return { path, modules: modules.size };
}

export function LinkingCode({ code, label }: { code: string; label: string }) {
  const { path, modules } = useMemo(() => linkingCodePath(code), [code]);
  return (
    <div className="vm-linking-code">
      <svg
        width={LINKING_CODE_SIZE}
        height={LINKING_CODE_SIZE}
        viewBox={`0 0 ${modules} ${modules}`}
        role="img"
        aria-label={label}
        data-code={code}
        shapeRendering="crispEdges"
      >
        <rect width={modules} height={modules} fill="#fff" />
        <path d={path} fill="#000" />
      </svg>
    </div>
  );
}
