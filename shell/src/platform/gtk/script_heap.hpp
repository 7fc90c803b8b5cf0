#pragma once

namespace velmora::gtk {

// JavaScriptCore sets the allocation budget between its garbage collections from the machine's
// memory: on a machine with many gigabytes the page's heap grew from ~50 to ~250 MB during a
// large account's first sync before its first full collection, and the web process kept most of
// those pages afterwards (the live objects stay scattered over them). Budgeting as for a 512 MiB
// machine makes the collector run several times during such a sync instead: after a
// 2,000-conversation sign-in the window kept about 90 MB less, and signed in no slower.
// Sets the engine's option in the environment the web processes inherit, unless the user set it;
// call before the first web process starts.
void budget_script_heap_for_window();

}  // namespace velmora::gtk
