// The toast at the bottom of the window that the call feature speaks through: a camera icon, a
// title, lines below it and the buttons. Above everything, even the classification acceptance prompt.
import type { ReactNode } from 'react';
import { CameraIcon } from '../classification/icons';
import './calls.css';

export function CallToast({ title, lines, className, children }: { title: string; lines: ReactNode; className?: string; children: ReactNode }) {
  return (
    <div className={className ? `vm-incoming-call ${className}` : 'vm-incoming-call'} role="alertdialog" aria-label={title}>
      <span className="vm-incoming-call-icon">
        <CameraIcon size={20} />
      </span>
      <div className="vm-incoming-call-text">
        <strong>{title}</strong>
        {lines}
      </div>
      {children}
    </div>
  );
}
