// The classification catalogue.
#include "backend/catalog.hpp"
#include "backend/internal.hpp"

namespace devstack::backend {
namespace {

/// GET /api/catalog/levels?locale={locale}
Task<core::Response> levels(Context&, core::Request& req) {
  // Without the parameter the texts are Dutch; catalog_levels also falls back to Dutch for
  // languages it does not know.
  co_return core::Response::json(catalog_levels(req.query_param("locale").value_or("nl")));
}

}  // namespace

// Goes through add_endpoint, so even this fixed list needs a valid token.
void add_catalog_routes(const std::shared_ptr<Context>& context) {
  add_endpoint(context, core::http::verb::get, "/api/catalog/levels", core::Body::none, levels);
}

}  // namespace devstack::backend
