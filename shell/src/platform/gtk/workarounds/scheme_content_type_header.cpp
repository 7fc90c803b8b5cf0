/*
 * Writes the given type into a set of response headers, replacing any Content-Type already there.
 */
#include "platform/gtk/workarounds/scheme_content_type_header.hpp"

namespace velmora::gtk {

void mirror_content_type_into_headers(SoupMessageHeaders* headers, const char* content_type) {
  soup_message_headers_replace(headers, "Content-Type", content_type);
}

}  // namespace velmora::gtk
