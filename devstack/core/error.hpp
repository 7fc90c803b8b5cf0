// Errors that handlers throw, and the one translation per protocol family into an HTTP answer.
#pragma once

#include "http.hpp"

#include <stdexcept>
#include <string>

namespace devstack::core {

// What went wrong, independent of the protocol. Each family maps a kind to its own status and
// error code; `code` overrides that default when a protocol needs a specific one
// (e.g. "M_USER_IN_USE", "invalid_grant").
enum class ErrorKind {
  bad_json,          // body is not valid JSON / not an object
  bad_request,       // well-formed but invalid parameters
  missing_token,     // no credentials
  unknown_token,     // credentials not recognised or expired
  forbidden,
  not_found,
  unrecognized,      // no such endpoint
  method_not_allowed,
  too_large,
  limit_exceeded,
  conflict,
  internal,
};

// The protocol family of a route decides the error body:
//   matrix  -> { "errcode": "M_...", "error": "..." }
//   oauth   -> { "error": "invalid_grant", "error_description": "..." }
//   backend -> { "error": "..." }
//   plain   -> text/plain message (login pages, call signalling)
enum class Family { matrix, oauth, backend, plain };

class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, std::string message, std::string code = {})
      : std::runtime_error(std::move(message)), kind(kind), code(std::move(code)) {}
  Error& with(const std::string& key, nlohmann::json value) { extra[key] = std::move(value); return *this; }
  Error& status(http::status s) { status_override = s; return *this; }

  ErrorKind kind;
  std::string code;                  // protocol-specific code, empty = family default
  nlohmann::json extra = nlohmann::json::object();  // extra body fields (e.g. soft_logout)
  std::optional<http::status> status_override;
};

// The single translation point from an Error into the answer of the given family.
Response to_response(const Error& error, Family family);

// Matrix conveniences: throw matrix_error("M_FORBIDDEN", "...") style.
Error matrix_error(ErrorKind kind, std::string errcode, std::string message);

}  // namespace devstack::core
