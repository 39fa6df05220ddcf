// The local task database's tables, exactly as the sync service emits them:
// upper camel case tables, lower camel case columns, declared in order. Every
// table also has the implicit text primary key `id`.
import { Schema, Table, column } from '@powersync/common';

const Project = new Table(
  {
    uuid: column.text,
    code: column.text,
    name: column.text,
    ownerId: column.text,
    isPersonal: column.integer,
    archived: column.integer,
    notes: column.text,
    taskKinds: column.text,
    icon: column.text,
    autoArchive: column.text,
    createdAt: column.text,
    updatedAt: column.text,
  },
  { indexes: { code: ['code'] } },
);

const ProjectMember = new Table({
  uuid: column.text,
  projectId: column.text,
  userId: column.text,
  permission: column.text,
  createdAt: column.text,
});

const BoardColumn = new Table(
  {
    uuid: column.text,
    projectId: column.text,
    name: column.text,
    sortOrder: column.integer,
    boundStatus: column.text,
    retention: column.text,
    createdAt: column.text,
    updatedAt: column.text,
  },
  { indexes: { project: ['projectId'] } },
);

const Task = new Table(
  {
    uuid: column.text,
    projectId: column.text,
    columnId: column.text,
    parentId: column.text,
    title: column.text,
    description: column.text,
    kind: column.text,
    markDate: column.text,
    status: column.text,
    doneAt: column.text,
    assigneeId: column.text,
    creatorId: column.text,
    extras: column.text,
    sortOrder: column.integer,
    number: column.integer,
    archived: column.integer,
    archivedAt: column.text,
    archiveSource: column.text,
    createdAt: column.text,
    updatedAt: column.text,
  },
  { indexes: { project: ['projectId'], column: ['columnId'], number: ['projectId', 'number'] } },
);

const TaskMember = new Table({
  uuid: column.text,
  taskId: column.text,
  userId: column.text,
});

const TaskTag = new Table({
  uuid: column.text,
  taskId: column.text,
  name: column.text,
});

const User = new Table({
  name: column.text,
  email: column.text,
});

export const AppSchema = new Schema({ Project, ProjectMember, BoardColumn, Task, TaskMember, TaskTag, User });

export type Database = (typeof AppSchema)['types'];
export type ProjectRecord = Database['Project'];
export type ProjectMemberRecord = Database['ProjectMember'];
export type BoardColumnRecord = Database['BoardColumn'];
export type TaskRecord = Database['Task'];
export type TaskMemberRecord = Database['TaskMember'];
export type TaskTagRecord = Database['TaskTag'];
export type UserRecord = Database['User'];

export const DATABASE_FILE_NAME = 'tessel-powersync.db';
