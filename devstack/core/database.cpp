#include "database.hpp"

#include <sqlite3.h>

#include <stdexcept>

namespace devstack::core {

void Schema::add(std::string component, int version, std::string sql) {
  steps_.push_back(Step{std::move(component), version, std::move(sql)});
}

Database::Database(const std::string& path)
    : db_(path.empty() ? ":memory:" : path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE) {
  db_.exec("PRAGMA journal_mode = WAL");
  // FULL: with WAL, NORMAL may lose the last commits on power loss, and a commit here is an
  // answer the client already has (an event id, a stream position).
  db_.exec("PRAGMA synchronous = FULL");
  db_.exec("PRAGMA foreign_keys = ON");
  db_.setBusyTimeout(5000);
  db_.exec("CREATE TABLE IF NOT EXISTS schema_version (component TEXT PRIMARY KEY, version INTEGER NOT NULL)");
  db_.exec("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
}

void Database::migrate(const Schema& schema) {
  for (const auto& step : schema.steps_) {
    int current = 0;
    {
      auto q = query("SELECT version FROM schema_version WHERE component = ?");
      q.bind(step.component);
      if (q.step()) current = q.col(0).getInt();
    }
    if (step.version <= current) continue;
    if (step.version != current + 1)
      throw std::logic_error("schema step " + step.component + " v" + std::to_string(step.version) + " out of order");
    transaction([&] {
      db_.exec(step.sql);
      query("INSERT INTO schema_version (component, version) VALUES (?, ?) "
            "ON CONFLICT(component) DO UPDATE SET version = excluded.version")
          .bind(step.component, step.version)
          .exec();
    });
  }
}

Database::Query::~Query() {
  if (!s_) return;
  try {
    s_->reset();
    s_->clearBindings();
  } catch (...) {
    // reset reports the last step's error again; it was already thrown to the caller.
  }
}

int Database::Query::exec() { return s_->exec(); }

Database::Query Database::query(const std::string& sql) {
  auto& slot = cache_[sql];
  if (!slot) slot = std::make_unique<SQLite::Statement>(db_, sql);
  slot->reset();
  slot->clearBindings();
  return Query(*slot);
}

void Database::transaction(const std::function<void()>& work) {
  if (depth_ > 0) {
    work();
    return;
  }
  db_.exec("BEGIN IMMEDIATE");
  struct Outermost {
    Database& db;
    explicit Outermost(Database& d) : db(d) { db.depth_ = 1; }
    ~Outermost() {  // the one place the depth goes back, whatever happened
      db.depth_ = 0;
      db.undo_.clear();
    }
  } outermost(*this);
  try {
    work();
    db_.exec("COMMIT");
  } catch (...) {
    // A failed COMMIT may already have ended the transaction; only roll back an open one, and
    // let nothing here hide the error that got us here.
    if (sqlite3_get_autocommit(db_.getHandle()) == 0) {
      try {
        db_.exec("ROLLBACK");
      } catch (...) {
      }
    }
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) (*it)();
    throw;
  }
}

void Database::on_rollback(std::function<void()> undo) {
  if (depth_ > 0) undo_.push_back(std::move(undo));
}

std::optional<std::string> Database::meta(const std::string& key) {
  auto q = query("SELECT value FROM meta WHERE key = ?");
  q.bind(key);
  if (!q.step()) return std::nullopt;
  return q.col(0).getString();
}

void Database::set_meta(const std::string& key, const std::string& value) {
  query("INSERT INTO meta (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value")
      .bind(key, value)
      .exec();
}

}  // namespace devstack::core
