import { callsSupported } from './support';

describe('callsSupported', () => {
  it.each([
    ['an engine with peer connections', { RTCPeerConnection: class {} }, true],
    ['an engine built without WebRTC', {}, false],
    ['a stand-in that is no constructor', { RTCPeerConnection: {} }, false],
  ])('%s', (_name, scope, expected) => {
    expect(callsSupported(scope)).toBe(expected);
  });
});
