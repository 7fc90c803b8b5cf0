/*
 * Raises and clears the window's urgency hint, with GTK's own active state deciding whether it is
 * raised.
 */
#include "platform/gtk/urgency.hpp"

namespace velmora::gtk {

void clear_urgency_on_focus(GtkWindow* window) {
  g_signal_connect(window, "focus-in-event", G_CALLBACK(+[](GtkWindow* w, GdkEvent*, gpointer) -> gboolean {
                     gtk_window_set_urgency_hint(w, FALSE);
                     // FALSE lets the event go on to the remaining focus handlers, GTK's own
                     // included.
                     return FALSE;
                   }),
                   nullptr);
}

void request_attention(GtkWindow* window) {
  if (!gtk_window_is_active(window)) gtk_window_set_urgency_hint(window, TRUE);
}

}  // namespace velmora::gtk
