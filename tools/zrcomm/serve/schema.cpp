/*
 * Holds the SQL that builds the inventory database, one text per schema version in the order they
 * run. Ways of answering, member changes and presence hang on a device's row and go with it, which
 * SQLite does only while foreign keys are switched on for the connection. Configurations name a
 * device just by its identity text, so they outlive it, and their unique key keeps one
 * configuration from being stored twice.
 */
#include "serve/schema.h"

namespace zrtool {

// Times are milliseconds since the epoch, UTC. Values of members are the
// tool's JSON forms, as text.
const char* const kSchemaSteps[] = {
    // 1: devices, the ways they answered, their member changes, when they
    // stopped or started answering, and the configurations made.
    R"sql(
CREATE TABLE devices (
  id INTEGER PRIMARY KEY,
  identity TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  address TEXT NOT NULL,
  interface TEXT NOT NULL,
  first_seen INTEGER NOT NULL,
  last_seen INTEGER NOT NULL,
  answering INTEGER NOT NULL,
  record TEXT NOT NULL
);
CREATE TABLE reaches (
  device INTEGER NOT NULL REFERENCES devices(id) ON DELETE CASCADE,
  address TEXT NOT NULL,
  port INTEGER NOT NULL,
  interface TEXT NOT NULL,
  first_seen INTEGER NOT NULL,
  PRIMARY KEY (device, address, port, interface)
) WITHOUT ROWID;
CREATE TABLE member_changes (
  id INTEGER PRIMARY KEY,
  device INTEGER NOT NULL REFERENCES devices(id) ON DELETE CASCADE,
  time INTEGER NOT NULL,
  member TEXT NOT NULL,
  before TEXT NOT NULL,
  after TEXT NOT NULL
);
CREATE INDEX member_changes_by_device ON member_changes (device, time);
CREATE INDEX member_changes_by_time ON member_changes (time);
CREATE TABLE presence (
  id INTEGER PRIMARY KEY,
  device INTEGER NOT NULL REFERENCES devices(id) ON DELETE CASCADE,
  time INTEGER NOT NULL,
  answering INTEGER NOT NULL
);
CREATE INDEX presence_by_device ON presence (device, time);
CREATE INDEX presence_by_time ON presence (time);
CREATE TABLE configurations (
  id INTEGER PRIMARY KEY,
  time INTEGER NOT NULL,
  time_text TEXT NOT NULL,
  user TEXT NOT NULL,
  program TEXT NOT NULL,
  interface TEXT NOT NULL,
  identity TEXT NOT NULL,
  address TEXT NOT NULL,
  changes TEXT NOT NULL,
  outcome TEXT NOT NULL,
  reason TEXT NOT NULL,
  unconfirmed TEXT NOT NULL,
  source TEXT NOT NULL,
  UNIQUE (time_text, identity, program, user)
);
CREATE INDEX configurations_by_identity ON configurations (identity, time);
CREATE INDEX configurations_by_time ON configurations (time);
CREATE TABLE change_log_files (
  path TEXT PRIMARY KEY,
  inode INTEGER NOT NULL,
  offset INTEGER NOT NULL
);
)sql",
};

// Counted from the array, so appending a step raises the version by one. A file that has already
// run a step does not run it again, so a schema change needs a new step; an edit to an old one
// would reach new files only.
const size_t kSchemaVersion = sizeof kSchemaSteps / sizeof kSchemaSteps[0];

}  // namespace zrtool
