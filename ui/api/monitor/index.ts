export { mihomeApi } from './mihomeApi';
export { serverApi } from './serverApi';
export type * from './types';
