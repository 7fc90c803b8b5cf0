#pragma once

#include <libsoup/soup.h>

namespace velmora::gtk {

// WebKitGTK keeps the type given to webkit_uri_scheme_response_set_content_type() apart from
// the response's HTTP headers, and fetch() and WebAssembly.compileStreaming() read the header:
// without it they see no type and streaming compilation refuses the module. So the type is
// written into the headers as well. Removable once WebKitGTK derives the header from the type.
void mirror_content_type_into_headers(SoupMessageHeaders* headers, const char* content_type);

}  // namespace velmora::gtk
