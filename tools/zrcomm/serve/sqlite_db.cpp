/*
 * Wraps one SQLite connection, its prepared statements and its transactions so that cleanup
 * follows scope and the failures checked here surface as ToolError. Open must come first, and the
 * SqliteDb has to outlive the statements and transactions that hold a reference to it. A statement
 * cycles through Bind, Step and the column readers; Run or Reset readies it for new values.
 */
#include "serve/sqlite_db.h"

#include "base/errors.h"

namespace zrtool {

namespace {

constexpr int kBusyWaitMs = 5000;  // another program reading the file, such as sqlite3

}  // namespace

SqliteDb::~SqliteDb() {
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

void SqliteDb::Open(const std::string& path, bool create) {
  path_ = path;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  // SQLite usually hands back a handle even when opening fails; it stays in db_ so that Fail can
  // read its message and the destructor can release it.
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) Fail("cannot open");
  sqlite3_busy_timeout(db_, kBusyWaitMs);
  sqlite3_extended_result_codes(db_, 1);
}

void SqliteDb::Fail(const std::string& what) const {
  std::string message = path_ + ": " + what;
  if (db_ != nullptr) message += ": " + std::string(sqlite3_errmsg(db_));
  throw ToolError(message);
}

void SqliteDb::Execute(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string text = error != nullptr ? error : "unknown error";
    sqlite3_free(error);
    throw ToolError(path_ + ": " + text);
  }
}

int64_t SqliteDb::Integer(const char* sql) {
  Statement query(*this, sql);
  return query.Step() ? query.Int(0) : 0;
}

int64_t SqliteDb::TotalChanges() const {
  return sqlite3_total_changes64(db_);
}

Statement::Statement(SqliteDb& db, const char* sql) : db_(db) {
  if (sqlite3_prepare_v3(db.Handle(), sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) !=
      SQLITE_OK) {
    db.Fail("cannot read the inventory");
  }
}

Statement::~Statement() {
  sqlite3_finalize(statement_);
}

Statement& Statement::Bind(int index, int64_t value) {
  sqlite3_bind_int64(statement_, index, value);
  return *this;
}

Statement& Statement::Bind(int index, const std::string& value) {
  // The explicit size keeps embedded zero bytes, and SQLITE_TRANSIENT makes SQLite copy the text,
  // so the caller's string may be a temporary.
  sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                    SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::BindNull(int index) {
  sqlite3_bind_null(statement_, index);
  return *this;
}

bool Statement::Step() {
  const int status = sqlite3_step(statement_);
  if (status == SQLITE_ROW) return true;
  if (status == SQLITE_DONE) return false;
  sqlite3_reset(statement_);
  db_.Fail("cannot update the inventory");
}

void Statement::Run() {
  while (Step()) {
  }
  Reset();
}

void Statement::Reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

int64_t Statement::Int(int column) const {
  return sqlite3_column_int64(statement_, column);
}

std::string Statement::Text(int column) const {
  // The text is fetched before its size because this call may convert the value, and the byte
  // count has to be that of the converted form.
  const unsigned char* text = sqlite3_column_text(statement_, column);
  if (text == nullptr) return "";
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
}

bool Statement::IsNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

Transaction::Transaction(SqliteDb& db) : db_(db) {
  // Takes the write lock at once, so waiting for another writer happens here and not halfway
  // through the work.
  db_.Execute("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  // The result is ignored because a destructor must not throw. A failed COMMIT also ends here,
  // since done_ is then still false.
  if (!done_) sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
  db_.Execute("COMMIT");
  done_ = true;
}

}  // namespace zrtool
