// SQLite storage: one connection (the stack is single-threaded), WAL journal, prepared
// statements cached by their SQL text, and a schema registry that each role fills.
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <functional>
#include <map>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace devstack::core {

// Ordered schema steps per component. A step is applied once and recorded in `schema_version`,
// so a data file from an older run is upgraded in place and never re-created.
class Schema {
 public:
  // `version` counts from 1 per component; steps must be added in order.
  void add(std::string component, int version, std::string sql);

 private:
  friend class Database;
  struct Step { std::string component; int version; std::string sql; };
  std::vector<Step> steps_;
};

class Database {
 public:
  // path empty -> in-memory database.
  explicit Database(const std::string& path);

  void migrate(const Schema& schema);

  // A cached prepared statement, reset and unbound, ready to bind. Use it through `Query`.
  class Query {
   public:
    explicit Query(SQLite::Statement& statement) : s_(&statement) {}
    Query(Query&& other) noexcept : s_(std::exchange(other.s_, nullptr)) {}
    Query(const Query&) = delete;
    ~Query();
    template <typename... Args>
    Query& bind(Args&&... args) {
      int index = 1;
      (s_->bind(index++, std::forward<Args>(args)), ...);
      return *this;
    }
    bool step() { return s_->executeStep(); }
    int exec();  // for statements without rows; returns changed row count
    SQLite::Column col(int i) { return s_->getColumn(i); }
    SQLite::Statement& statement() { return *s_; }

   private:
    SQLite::Statement* s_;
  };

  Query query(const std::string& sql);
  // Runs `work` in one transaction (nested calls join the outer one). When it fails, the
  // transaction is rolled back, the `on_rollback` steps run (newest first) and the original
  // error is rethrown.
  void transaction(const std::function<void()>& work);
  // Inside a transaction: `undo` restores in-memory state that the rolled-back writes
  // depended on (e.g. a counter handed out). Outside one it is dropped: nothing to undo.
  void on_rollback(std::function<void()> undo);
  bool in_transaction() const { return depth_ > 0; }

  // Small key/value store for run state (seed done, signing keys, ...).
  std::optional<std::string> meta(const std::string& key);
  void set_meta(const std::string& key, const std::string& value);

  std::int64_t last_insert_rowid() const { return db_.getLastInsertRowid(); }
  SQLite::Database& raw() { return db_; }

 private:
  SQLite::Database db_;
  std::map<std::string, std::unique_ptr<SQLite::Statement>> cache_;
  int depth_ = 0;
  std::vector<std::function<void()>> undo_;
};

}  // namespace devstack::core
