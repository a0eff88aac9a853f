// A region's index: made per depth on a region's first search, and its
// tables made, or emptied, for the region that first uses them.
#include "markdown/region_index.h"

#include <algorithm>
#include <new>

namespace markdown {
namespace {

template <class Table>
Table& make_fresh(Table*& slot, RegionIndex& index) {
  if (slot == nullptr) slot = new (index.arena->allocate(sizeof(Table))) Table{};
  reset(*slot, *index.arena);
  slot->region = index.region;
  return *slot;
}

// The index of the region's depth, made with the list of them where this is
// the render's first.
[[gnu::noinline]] RegionIndex& make_region_index(Region& region) {
  Document& doc = region.doc;
  if (doc.region_index == nullptr) {
    constexpr std::size_t depths = max_nesting + 1;
    doc.region_index = static_cast<RegionIndex**>(doc.tables.allocate(depths * sizeof(RegionIndex*)));
    std::fill_n(doc.region_index, depths, nullptr);
  }
  RegionIndex*& slot = doc.region_index[static_cast<std::size_t>(region.depth)];
  slot = new (doc.tables.allocate(sizeof(RegionIndex))) RegionIndex{};
  slot->arena = &doc.tables;
  slot->chain.restart(doc.tables);
  slot->double_chain.restart(doc.tables);
  return *slot;
}

}  // namespace

void reset(ClosingTable& table, TableArena& arena) {
  for (PositionList* list : {&table.answer, &table.double_answer}) list->restart(arena);
}

RegionIndex& first_region_index(Region& region) {
  RegionIndex* const* const made = region.doc.region_index;
  RegionIndex* const known = made != nullptr ? made[static_cast<std::size_t>(region.depth)] : nullptr;
  RegionIndex& index = known != nullptr ? *known : make_region_index(region);
  ++index.region;
  index.label_begin = index.label_end = npos;
  index.label_definition = nullptr;
  index.title_close = index.title_last = npos;
  region.index = &index;
  return index;
}

SeekTable& renew(SeekTable*& slot, RegionIndex& index) { return make_fresh(slot, index); }
BacktickRuns& renew(BacktickRuns*& slot, RegionIndex& index) { return make_fresh(slot, index); }
ClosingTable& renew(ClosingTable*& slot, RegionIndex& index) { return make_fresh(slot, index); }
ParenTable& renew(ParenTable*& slot, RegionIndex& index) { return make_fresh(slot, index); }

}  // namespace markdown
