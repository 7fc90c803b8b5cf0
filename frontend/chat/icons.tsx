// Line icons of the conversation view, a little smaller than the workspace's.
import type { ReactNode } from 'react';
import { LineIcon } from '../theme/LineIcon';

type IconProps = { size?: number };

const Icon = ({ size = 18, children }: IconProps & { children: ReactNode }) => <LineIcon size={size}>{children}</LineIcon>;

export const SmileIcon = (p: IconProps) => (
  <Icon {...p}><circle cx="12" cy="12" r="9" /><path d="M8 14s1.5 2 4 2 4-2 4-2" /><path d="M9 9h.01M15 9h.01" /></Icon>
);
export const ReplyIcon = (p: IconProps) => (
  <Icon {...p}><path d="M9 14 4 9l5-5" /><path d="M4 9h10a6 6 0 0 1 6 6v5" /></Icon>
);
export const PencilIcon = (p: IconProps) => (
  <Icon {...p}><path d="M17 3a2.8 2.8 0 0 1 4 4L7.5 20.5 2 22l1.5-5.5z" /></Icon>
);
export const BinIcon = (p: IconProps) => (
  <Icon {...p}><path d="M3 6h18M8 6V4h8v2M19 6l-1 14H6L5 6" /></Icon>
);
export const BubbleIcon = (p: IconProps) => (
  <Icon {...p}><path d="M21 11.5a8.4 8.4 0 0 1-9 8.4 8.9 8.9 0 0 1-4-.9L3 21l1.9-5A8.4 8.4 0 0 1 12 3a8.5 8.5 0 0 1 9 8.5z" /></Icon>
);
export const PaperclipIcon = (p: IconProps) => (
  <Icon {...p}><path d="m21 11-9 9a5.7 5.7 0 0 1-8-8l9-9a3.8 3.8 0 0 1 5.3 5.3l-9 9a1.9 1.9 0 0 1-2.7-2.7l8.3-8.3" /></Icon>
);
export const PlaneIcon = (p: IconProps) => (
  <Icon {...p}><path d="M22 2 11 13" /><path d="m22 2-7 20-4-9-9-4z" /></Icon>
);
export const CheckIcon = (p: IconProps) => <Icon {...p}><path d="M20 6 9 17l-5-5" /></Icon>;
export const DoubleCheckIcon = (p: IconProps) => (
  <Icon {...p}><path d="M17 6 6 17l-4-4" /><path d="m22 8-8.5 8.5-1.5-1.5" /></Icon>
);
export const MicIcon = (p: IconProps) => (
  <Icon {...p}><rect x="9" y="2" width="6" height="12" rx="3" /><path d="M5 10a7 7 0 0 0 14 0M12 17v5" /></Icon>
);
export const CrossIcon = (p: IconProps) => <Icon {...p}><path d="M18 6 6 18M6 6l12 12" /></Icon>;
export const DocumentIcon = (p: IconProps) => (
  <Icon {...p}><path d="M14 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V8z" /><path d="M14 2v6h6" /></Icon>
);
export const BellIcon = (p: IconProps) => (
  <Icon {...p}><path d="M18 8A6 6 0 0 0 6 8c0 7-3 9-3 9h18s-3-2-3-9" /><path d="M13.7 21a2 2 0 0 1-3.4 0" /></Icon>
);
export const VideoIcon = (p: IconProps) => (
  <Icon {...p}><path d="m23 7-7 5 7 5z" /><rect x="1" y="5" width="15" height="14" rx="2" /></Icon>
);
export const PlayIcon = (p: IconProps) => <Icon {...p}><path d="m6 3 14 9-14 9z" /></Icon>;
