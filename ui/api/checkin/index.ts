export { checkinApi, checkinPaths } from './checkinApi';
export { checklistApi, checklistPaths } from './checklistApi';
export type * from './types';
