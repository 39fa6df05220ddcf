export { checkinApi } from './checkinApi';
export { checklistApi } from './checklistApi';
export type * from './types';
