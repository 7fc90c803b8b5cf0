# The deployment's service addresses are compiled into the program, and the front end sends the
# user's tokens to them. A plain-text address (http, ws) would send those tokens readable to
# anyone on the way, so it is accepted only for a loopback host, where the local stack runs.

# velmora_service_address_problem(<out> <setting> <address> <kind>)
# <kind> is "web" (https, or http on loopback) or "websocket" (wss, or ws on loopback).
# Sets <out> to a message naming the problem, or to "" when the address is acceptable.
function(velmora_service_address_problem out setting address kind)
  if(kind STREQUAL "web")
    set(secure "https")
    set(plain "http")
  elseif(kind STREQUAL "websocket")
    set(secure "wss")
    set(plain "ws")
  else()
    message(FATAL_ERROR "velmora_service_address_problem: unknown kind '${kind}'")
  endif()

  string(TOLOWER "${address}" lowered)
  if(NOT lowered MATCHES "^([a-z][a-z0-9+.-]*)://([^/?#]*)")
    set(${out} "${setting} is not an address: '${address}' (expected ${secure}://host...)" PARENT_SCOPE)
    return()
  endif()
  set(scheme "${CMAKE_MATCH_1}")
  set(authority "${CMAKE_MATCH_2}")
  if(authority STREQUAL "" OR authority MATCHES "@")
    set(${out} "${setting} has no plain host: '${address}' (user names in addresses are not accepted)" PARENT_SCOPE)
    return()
  endif()
  if(scheme STREQUAL secure)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  if(NOT scheme STREQUAL plain)
    set(${out} "${setting} must be a ${secure}:// address, not ${scheme}://: '${address}'" PARENT_SCOPE)
    return()
  endif()

  if(authority MATCHES "^\\[([^]]*)\\]")
    set(host "${CMAKE_MATCH_1}")
  else()
    string(REGEX REPLACE ":[0-9]*$" "" host "${authority}")
  endif()
  if(host STREQUAL "localhost" OR host STREQUAL "::1" OR
     host MATCHES "^127\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
    set(${out} "" PARENT_SCOPE)
  else()
    set(${out} "${setting} uses plain ${plain}:// for '${host}', which would send sign-in and session tokens unencrypted; use ${secure}:// (plain ${plain}:// is accepted only for loopback: localhost, 127.0.0.0/8, [::1]). Given: '${address}'" PARENT_SCOPE)
  endif()
endfunction()

# velmora_require_service_address(<setting> <kind>): stops the configuration when the setting's
# value is not acceptable.
function(velmora_require_service_address setting kind)
  velmora_service_address_problem(problem "${setting}" "${${setting}}" "${kind}")
  if(problem)
    message(FATAL_ERROR "${problem}")
  endif()
endfunction()
