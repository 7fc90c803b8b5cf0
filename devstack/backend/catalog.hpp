// The classification catalogue the backend serves: the Dutch government's levels,
// from public information to state secrets, with the rules attached to each.
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace devstack::backend {

// The catalogue as `CatalogLevel` records in the given locale ("nl" or "en",
// region subtags ignored; any other language gets the Dutch texts, the service's
// own language), ordered by ordinal.
nlohmann::json catalog_levels(std::string_view locale);

}  // namespace devstack::backend
