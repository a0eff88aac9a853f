// tree-sitter's memory, given back whole. glibc keeps what a thread freed in
// that thread's own heap, so each of a site's workers would go on holding
// the most that any tree it parsed took (fifteen workers: some 60 MB of
// freed trees, more than the trees at hand). While a region is open on a
// thread, the small allocations tree-sitter makes there come from memory
// of that region's own, and all of it goes back to the system when the
// region closes (but for a little kept for the next); the large ones are
// mapped for themselves and given back when freed.
#pragma once

namespace page {

// Opens a region on this thread, or closes it: every allocation made in it
// must be freed, or no longer used, before it closes. Regions do not nest.
void open_parse_region();
void close_parse_region();

}  // namespace page
