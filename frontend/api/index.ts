export { ApiError, ApiTimeoutError, apiRequest, bearerOverride, setApiToken, setApiTokenSource } from './client';
export type { ApiRequestOptions, ApiTokenSource } from './client';
export * from './endpoints';
