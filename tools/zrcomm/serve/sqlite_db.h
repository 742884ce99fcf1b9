// A thin owner of one SQLite connection and its prepared statements, with
// every failure turned into a ToolError that names the database file.
#ifndef ZRCOMM_TOOLS_ZRCOMM_SERVE_SQLITE_DB_H
#define ZRCOMM_TOOLS_ZRCOMM_SERVE_SQLITE_DB_H

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace zrtool {

class SqliteDb;

class Statement {
 public:
  Statement(SqliteDb& db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters are numbered from 1, as SQLite counts them.
  Statement& Bind(int index, int64_t value);
  Statement& Bind(int index, const std::string& value);
  Statement& BindNull(int index);
  // True while a row is there to read; throws on failure.
  bool Step();
  // Runs to the end and makes the statement ready for new parameters.
  void Run();
  void Reset();

  int64_t Int(int column) const;
  std::string Text(int column) const;
  bool IsNull(int column) const;

 private:
  SqliteDb& db_;
  sqlite3_stmt* statement_ = nullptr;
};

class SqliteDb {
 public:
  SqliteDb() = default;
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // Opens (creating when `create`) the file; nothing is read or written yet.
  void Open(const std::string& path, bool create);
  void Execute(const char* sql);
  // The single integer a query returns, such as a PRAGMA's.
  int64_t Integer(const char* sql);
  // Rows that the last statements inserted, updated or deleted, since open.
  int64_t TotalChanges() const;

  // Throws ToolError "PATH: WHAT: SQLite's message".
  [[noreturn]] void Fail(const std::string& what) const;
  const std::string& Path() const { return path_; }
  sqlite3* Handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::string path_;
};

// BEGIN IMMEDIATE on construction, ROLLBACK unless committed.
class Transaction {
 public:
  explicit Transaction(SqliteDb& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();

 private:
  SqliteDb& db_;
  bool done_ = false;
};

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_SERVE_SQLITE_DB_H
