// How the pre-join choices become the conference's audio and video options.
import type { LocalUserChoices } from '@livekit/components-react';

export type MediaOption = boolean | { deviceId: string };

export function mediaOption(enabled: boolean, deviceId: string | undefined): MediaOption {
  if (!enabled) return false;
  return deviceId ? { deviceId } : true;
}

export function conferenceMedia(choices: LocalUserChoices | null): { audio: MediaOption; video: MediaOption } {
  if (!choices) return { audio: true, video: true };
  return {
    audio: mediaOption(choices.audioEnabled, choices.audioDeviceId),
    video: mediaOption(choices.videoEnabled, choices.videoDeviceId),
  };
}
