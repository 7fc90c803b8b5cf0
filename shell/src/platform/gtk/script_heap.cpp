/*
 * Passes JavaScriptCore an assumed RAM size in bytes: 512 * 1024 * 1024 = 536870912.
 */
#include "platform/gtk/script_heap.hpp"

#include <glib.h>

namespace velmora::gtk {

void budget_script_heap_for_window() {
  g_setenv("JSC_forceRAMSize", "536870912", FALSE);
}

}  // namespace velmora::gtk
