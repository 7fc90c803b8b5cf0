// The window's urgency hint: set when something needs the user while another window has the
// focus, cleared as soon as the window gets it back.
#pragma once

#include <gtk/gtk.h>

namespace velmora::gtk {

// Watches the window's focus so that the hint clears itself; call once per window.
void clear_urgency_on_focus(GtkWindow* window);

// Sets the hint unless the window is the active one (there it would only blink at the user).
void request_attention(GtkWindow* window);

}  // namespace velmora::gtk
