// Whether this engine can carry a call. Some system web views are built without WebRTC (the
// WebKitGTK of Debian 12, for one) and others leave it switched off, so the front end asks the
// engine itself at run time rather than guessing from a version.

/** True when the engine offers WebRTC peer connections, which every call needs. */
export function callsSupported(scope: { RTCPeerConnection?: unknown } = globalThis): boolean {
  return typeof scope.RTCPeerConnection === 'function';
}
