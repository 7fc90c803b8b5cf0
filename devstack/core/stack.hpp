// Everything a role needs to register itself: settings, clock, database, router, io_context.
#pragma once

#include "clock.hpp"
#include "database.hpp"
#include "router.hpp"
#include "settings.hpp"

#include <boost/asio/io_context.hpp>

#include <memory>

namespace devstack::core {

class Stack {
 public:
  // Opens the database (settings.memory or settings.data_file) but applies no schema yet.
  explicit Stack(Settings settings, std::shared_ptr<Clock> clock = std::make_shared<SystemClock>());

  boost::asio::io_context& io() { return io_; }
  Settings& settings() { return settings_; }
  const Clock& clock() const { return *clock_; }
  Database& db() { return db_; }
  Router& router() { return router_; }
  Schema& schema() { return schema_; }

 private:
  Settings settings_;
  std::shared_ptr<Clock> clock_;
  boost::asio::io_context io_;
  Database db_;
  Router router_;
  Schema schema_;
};

}  // namespace devstack::core
