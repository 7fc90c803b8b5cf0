import type { CatalogLevel } from '../classification/types';
import { apiRequest, bearerOverride } from './client';

export interface MatrixSession {
  userId: string;
  accessToken: string;
  deviceId: string;
}

export interface CallToken {
  token: string;
  roomName: string;
}

export interface Bridge {
  id: string;
  type: string;
  name: string;
  status: string;
}

export interface BridgeRoom {
  roomId: string;
  bridgeId: string;
  externalPlatform: string;
  externalContactId: string;
  externalDisplayName?: string | null;
}

export interface BridgePairing {
  qrData: string;
  sessionId: string;
}

export interface BridgeConnection {
  platform: string;
  connected: boolean;
  displayName: string;
  phone: string;
}

const post = (body?: unknown) => ({
  method: 'POST',
  ...(body === undefined ? {} : { body: JSON.stringify(body) }),
});

// The locale and the bridge id go into the path as given: the backend's ids and locale codes
// never need encoding, and the pairing session id (which may) is encoded where it is used.
export function getCatalogLevels(locale = 'nl'): Promise<CatalogLevel[]> {
  return apiRequest(`/api/catalog/levels?locale=${locale}`);
}

export function reportLogin(userId: string): Promise<unknown> {
  return apiRequest('/api/audit/login', post({ userId }));
}

export function requestMatrixToken(accessToken: string): Promise<MatrixSession> {
  return apiRequest('/api/auth/matrix-token', { ...post(), ...bearerOverride(accessToken) });
}

export function requestCallToken(roomId: string, accessToken: string): Promise<CallToken> {
  return apiRequest('/api/livekit/token', { ...post({ roomId }), ...bearerOverride(accessToken) });
}

export function listBridges(): Promise<Bridge[]> {
  return apiRequest('/api/bridges');
}

export function listBridgeRooms(bridgeId: string): Promise<BridgeRoom[]> {
  return apiRequest(`/api/bridges/${bridgeId}/rooms`);
}

export function createBridgeRoom(
  bridgeId: string,
  externalContactId: string,
  externalDisplayName: string | undefined,
  defaultClassificationCode: string,
  archivingEnabled = true,
  roomId?: string,
): Promise<unknown> {
  // JSON.stringify leaves out undefined fields, so a missing display name is absent, not null.
  return apiRequest(
    `/api/bridges/${bridgeId}/rooms`,
    post({
      externalContactId,
      externalDisplayName: externalDisplayName || undefined,
      defaultClassificationCode,
      archivingEnabled,
      roomId,
    }),
  );
}

export function startBridgePairing(platform: string, matrixUserId?: string | null): Promise<BridgePairing> {
  return apiRequest('/api/bridges/pairing/start', post({ platform, matrixUserId: matrixUserId || undefined }));
}

export function getBridgePairingStatus(sessionId: string): Promise<{ status: string }> {
  return apiRequest(`/api/bridges/pairing/${encodeURIComponent(sessionId)}/status`);
}

export function refreshBridgePairing(sessionId: string): Promise<{ qrData: string }> {
  return apiRequest(`/api/bridges/pairing/${encodeURIComponent(sessionId)}/refresh`, post());
}

export function listBridgeConnections(): Promise<BridgeConnection[]> {
  return apiRequest('/api/bridges/connections');
}
