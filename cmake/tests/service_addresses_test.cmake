# Run with `cmake -P`: the address check against a table of addresses.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../ServiceAddresses.cmake")

set(failures 0)
# kind | address | accepted
set(cases
  "web|https://velmora.example.nl|yes"
  "web|https://id.example.nl/auth|yes"
  "web|HTTPS://Velmora.Example.nl:8443/|yes"
  "web|http://127.0.0.1:8008|yes"
  "web|http://127.1.2.3|yes"
  "web|http://localhost:8008/|yes"
  "web|http://[::1]:8008|yes"
  "web|http://velmora.example.nl|no"
  "web|http://10.0.0.5:8008|no"
  "web|http://127.0.0.1.example.nl|no"
  "web|http://localhost.example.nl|no"
  "web|http://[::2]:8008|no"
  "web|http://127.0.0.1@evil.example|no"
  "web|ftp://velmora.example.nl|no"
  "web|wss://velmora.example.nl|no"
  "web|velmora.example.nl|no"
  "web||no"
  "websocket|wss://livekit.example.nl|yes"
  "websocket|ws://127.0.0.1:8008|yes"
  "websocket|ws://localhost:7880|yes"
  "websocket|ws://livekit.example.nl|no"
  "websocket|https://livekit.example.nl|no"
)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 kind)
  list(GET fields 1 address)
  list(GET fields 2 expected)
  velmora_service_address_problem(problem "VELMORA_TEST_URL" "${address}" "${kind}")
  if(problem)
    set(accepted "no")
  else()
    set(accepted "yes")
  endif()
  if(NOT accepted STREQUAL expected)
    message(SEND_ERROR "${kind} '${address}': accepted=${accepted}, expected ${expected} (${problem})")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

velmora_service_address_problem(problem "VELMORA_BACKEND_URL" "http://velmora.example.nl" "web")
if(NOT problem MATCHES "^VELMORA_BACKEND_URL uses plain http:// for 'velmora.example.nl'.*use https://")
  message(SEND_ERROR "the refusal names neither the setting nor the remedy: ${problem}")
  math(EXPR failures "${failures} + 1")
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} address case(s) failed")
endif()
