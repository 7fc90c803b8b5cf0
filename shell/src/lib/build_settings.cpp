// The deployment settings this program was built with (compile definitions from CMake).
#include "lib/context.hpp"

namespace velmora {
extern const deployment build_settings{VELMORA_APP_ORIGIN,     VELMORA_DEV_URL,        VELMORA_IDP_URL,
                                       VELMORA_BACKEND_URL,    VELMORA_HOMESERVER_URL, VELMORA_MEDIA_URL};
extern const char* const build_authors = VELMORA_AUTHORS;
}  // namespace velmora
