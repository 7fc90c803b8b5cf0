// The toast at the bottom of the window that the call feature speaks through: a camera icon, a
// title, lines below it and the buttons. Above everything, even the classification acceptance prompt.
import type { ReactNode, Ref } from 'react';
import { CameraIcon } from '../classification/icons';
import './calls.css';

export interface CallToastProps {
  title: string;
  lines: ReactNode;
  className?: string;
  children: ReactNode;
  /** A toast that takes the focus: it gets this ref and can be focused from a script. */
  toastRef?: Ref<HTMLDivElement>;
  /** Ids of the lines a screen reader reads after the title. */
  describedBy?: string;
  onEscape?(): void;
}

export function CallToast({ title, lines, className, children, toastRef, describedBy, onEscape }: CallToastProps) {
  return (
    <div
      ref={toastRef}
      tabIndex={toastRef ? -1 : undefined}
      className={className ? `vm-incoming-call ${className}` : 'vm-incoming-call'}
      role="alertdialog"
      aria-label={title}
      aria-describedby={describedBy}
      onKeyDown={onEscape && ((event) => event.key === 'Escape' && onEscape())}
    >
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
