// What the rest of the front end may use from the Matrix layer.
export * from './eventTypes';
export type * from './types';
