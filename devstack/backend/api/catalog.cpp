// The classification catalogue.
#include "backend/catalog.hpp"
#include "backend/internal.hpp"

namespace devstack::backend {

void add_catalog_routes(const std::shared_ptr<Context>& context) {
  /// GET /api/catalog/levels?locale={locale}
  context->stack.router().get("/api/catalog/levels", kAuthed, [](core::Request& req) -> core::Reply {
    return core::Response::json(catalog_levels(req.query_param("locale").value_or("nl")));
  });
}

}  // namespace devstack::backend
