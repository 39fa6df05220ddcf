// The task module's shared rules, for the task screens and operations.
export * from './colors';
export * from './labels';
export * from './prefs';
export * from './quickAdd';
export * from './retention';
export { cutText } from './text';
