// The toasts at the bottom of the window that the call feature speaks through: each a camera icon,
// a title, lines below it and the buttons, stacked one above the other when more than one shows
// (a ringing call and the notice that calls cannot run here). Above everything, even the
// classification acceptance prompt; the dialog layers keep the band they cover free
// (--vm-toast-space), so an open dialog stays usable.
import { useLayoutEffect, useRef, type ReactNode, type RefObject } from 'react';
import { CameraIcon } from '../classification/icons';
import './calls.css';

/** The toast's distance from the window's bottom edge (calls.css) and the gap kept above it. */
const BOTTOM_OFFSET_PX = 24;
const GAP_PX = 12;

/** Publishes the band at the window's bottom that the toasts cover, for as long as any is shown. */
function useReservedBand(stack: RefObject<HTMLDivElement | null>) {
  useLayoutEffect(() => {
    const element = stack.current;
    if (!element) return undefined;
    const root = document.documentElement;
    const publish = () => {
      if (element.offsetHeight > 0) root.style.setProperty('--vm-toast-space', `${element.offsetHeight + BOTTOM_OFFSET_PX + GAP_PX}px`);
      else root.style.removeProperty('--vm-toast-space');
    };
    publish();
    // Its height follows the toasts: one comes or goes, a longer room name or sentence wraps.
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(publish);
    observer?.observe(element);
    return () => {
      observer?.disconnect();
      root.style.removeProperty('--vm-toast-space');
    };
  }, [stack]);
}

/** Where the toasts show: one column at the bottom of the window, always mounted. */
export function CallToasts({ children }: { children: ReactNode }) {
  const stack = useRef<HTMLDivElement>(null);
  useReservedBand(stack);
  return (
    <div ref={stack} className="vm-call-toasts">
      {children}
    </div>
  );
}

export interface CallToastProps {
  title: string;
  lines: ReactNode;
  className?: string;
  children: ReactNode;
  /** A toast that takes the focus: it gets this ref and can be focused from a script. */
  toastRef?: RefObject<HTMLDivElement | null>;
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
