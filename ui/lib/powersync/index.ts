// The sync store: the local task database, its connector and its binding to
// the session.
export { AppSchema, DATABASE_FILE_NAME } from './schema';
export type * from './schema';
export { TesselConnector, UPLOAD_BATCH_SIZE } from './connector';
export { connectPowersync, disconnectAndClearPowersync, getPowersyncDb } from './lazySyncStore';
export { SyncBinding, usePowersyncDb } from './SyncBinding';
