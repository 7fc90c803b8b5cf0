#pragma once

namespace velmora::gtk {

// JavaScriptCore sets the allocation budget between its garbage collections from the machine's
// memory: on a machine with many gigabytes the page's heap grows from ~50 to ~250 MB during a
// large account's first sync before the first full collection, and the web process keeps most
// of those pages afterwards (live objects stay scattered over them). Sizing the budget as for a
// 1 GiB machine makes the collector run at every doubling of a heap of this size instead, which
// cut the window's memory after such a sign-in by 35 to 60 MB without slowing it down.
// Sets the engine's option in the environment the web processes inherit, unless the user set it;
// call before the first web process starts.
void budget_script_heap_for_window();

}  // namespace velmora::gtk
