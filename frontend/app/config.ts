// Deployment settings, fixed at build time (see frontend/vite.config.ts and the README).
declare const __VELMORA_IDP_URL__: string;
declare const __VELMORA_BACKEND_URL__: string;
declare const __VELMORA_HOMESERVER_URL__: string;
declare const __VELMORA_SERVER_NAME__: string;
declare const __VELMORA_MEDIA_URL__: string;
declare const __VELMORA_ORGANIZER__: string;

export const config = {
  identityProviderUrl: __VELMORA_IDP_URL__,
  realm: 'velmora',
  clientId: 'velmora-web',
  backendUrl: __VELMORA_BACKEND_URL__,
  homeserverUrl: __VELMORA_HOMESERVER_URL__,
  serverName: __VELMORA_SERVER_NAME__,
  mediaServerUrl: __VELMORA_MEDIA_URL__,
  organizerAddress: __VELMORA_ORGANIZER__,
} as const;

/** The version the settings footer and the security overview show. */
export const APP_VERSION = '0.1.0-demo';
