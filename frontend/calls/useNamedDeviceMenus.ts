// The LiveKit views draw the camera's and the microphone's device menus as buttons with only an
// arrow in them; they get names here, in the views' own markup, whenever the views (re)draw them.
import { useEffect, type RefObject } from 'react';

export interface DeviceMenuNames {
  camera: string;
  microphone: string;
}

/** Names every unnamed device menu button under `root`. */
export function nameDeviceMenus(root: ParentNode, names: DeviceMenuNames): void {
  for (const [group, name] of [['video', names.camera], ['audio', names.microphone]] as const) {
    for (const button of root.querySelectorAll<HTMLElement>(`.${group} > .lk-button-group-menu > .lk-button-menu`)) {
      if (button.getAttribute('aria-label') !== name) button.setAttribute('aria-label', name);
    }
  }
}

export function useNamedDeviceMenus(root: RefObject<HTMLElement | null>, names: DeviceMenuNames): void {
  const { camera, microphone } = names;
  useEffect(() => {
    const element = root.current;
    if (!element) return;
    const apply = () => nameDeviceMenus(element, { camera, microphone });
    apply();
    const observer = new MutationObserver(apply);
    observer.observe(element, { childList: true, subtree: true });
    return () => observer.disconnect();
  }, [root, camera, microphone]);
}
