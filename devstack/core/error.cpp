/*
 * Translates a thrown Error into the HTTP answer of one protocol family. The kind selects a
 * default status and, for matrix and oauth, a default code; an explicit status or code on the
 * Error wins over these. The lookups are pure functions, so the same Error gives the same answer
 * each time.
 */
#include "error.hpp"

namespace devstack::core {

namespace {

// The switch has no default, so compilers that check enum switches can point out a new kind;
// `internal` leaves the switch and becomes 500.
http::status status_of(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::bad_json:
    case ErrorKind::bad_request: return http::status::bad_request;
    case ErrorKind::missing_token:
    case ErrorKind::unknown_token: return http::status::unauthorized;
    case ErrorKind::forbidden: return http::status::forbidden;
    case ErrorKind::not_found:
    case ErrorKind::unrecognized: return http::status::not_found;
    case ErrorKind::method_not_allowed: return http::status::method_not_allowed;
    case ErrorKind::too_large: return http::status::payload_too_large;
    case ErrorKind::limit_exceeded: return http::status::too_many_requests;
    case ErrorKind::conflict: return http::status::conflict;
    case ErrorKind::internal: break;
  }
  return http::status::internal_server_error;
}

const char* matrix_code(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::bad_json: return "M_BAD_JSON";
    case ErrorKind::bad_request: return "M_INVALID_PARAM";
    case ErrorKind::missing_token: return "M_MISSING_TOKEN";
    case ErrorKind::unknown_token: return "M_UNKNOWN_TOKEN";
    case ErrorKind::forbidden: return "M_FORBIDDEN";
    case ErrorKind::not_found: return "M_NOT_FOUND";
    // These two share a code, so a client tells them apart by status: 404 against 405.
    case ErrorKind::unrecognized:
    case ErrorKind::method_not_allowed: return "M_UNRECOGNIZED";
    case ErrorKind::too_large: return "M_TOO_LARGE";
    case ErrorKind::limit_exceeded: return "M_LIMIT_EXCEEDED";
    case ErrorKind::conflict: return "M_UNKNOWN";
    case ErrorKind::internal: break;
  }
  return "M_UNKNOWN";
}

const char* oauth_code(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::missing_token:
    case ErrorKind::unknown_token: return "invalid_token";
    case ErrorKind::forbidden: return "access_denied";
    case ErrorKind::not_found:
    case ErrorKind::unrecognized: return "not_found";
    case ErrorKind::internal: return "server_error";
    // Covers malformed or oversized input, wrong methods, limits and conflicts; their statuses
    // still differ.
    default: return "invalid_request";
  }
}

}  // namespace

Response to_response(const Error& error, Family family) {
  http::status status = error.status_override.value_or(status_of(error.kind));
  // Starting from the extra fields means the family's own fields, written afterwards, win when
  // keys collide. A forbidden Error "no" with no extras becomes 403 with errcode M_FORBIDDEN and
  // error "no" for matrix.
  json body = error.extra;
  switch (family) {
    case Family::matrix:
      body["errcode"] = error.code.empty() ? matrix_code(error.kind) : error.code;
      body["error"] = error.what();
      break;
    case Family::oauth:
      body["error"] = error.code.empty() ? oauth_code(error.kind) : error.code;
      body["error_description"] = error.what();
      break;
    case Family::backend:
      body["error"] = error.what();
      break;
    case Family::plain:
      // Returns early because plain text has no place for the code or the extra fields.
      return Response::text(error.what(), "text/plain; charset=utf-8", status);
  }
  return Response::json(body, status);
}

// Takes the code before the message, the reverse of the Error constructor; both are strings, so
// swapping them still compiles.
Error matrix_error(ErrorKind kind, std::string errcode, std::string message) {
  return Error(kind, std::move(message), std::move(errcode));
}

}  // namespace devstack::core
