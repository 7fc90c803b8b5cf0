import { Logo } from '../../app/Logo';

/** The brand logo inside a ring in the accent colour; decorative, since text always stands beside it. */
export function BrandRing({ ring, logo, border }: { ring: number; logo: number; border: number }) {
  return (
    <span className="vm-brand-ring" style={{ width: ring, height: ring, borderWidth: border }} aria-hidden="true">
      <Logo size={logo} color="var(--color-vm-blue)" />
    </span>
  );
}
