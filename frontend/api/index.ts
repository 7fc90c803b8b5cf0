export { ApiError, apiRequest, bearerOverride, setApiToken } from './client';
export type { ApiRequestOptions } from './client';
export * from './endpoints';
