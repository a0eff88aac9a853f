#include "page/parse_memory.h"

#include <sys/mman.h>
#include <tree_sitter/api.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace page {
namespace {

// Every block starts with this, so that free and realloc know where it came
// from: glibc, a mapping of its own, or a thread's region (by its number).
struct alignas(16) BlockHeader {
  std::uint64_t size;   // what the caller may use
  std::uint64_t owner;  // one of the kinds below, or a region's number
};
constexpr std::uint64_t from_glibc = 0;
constexpr std::uint64_t mapped = 1;
constexpr std::uint64_t first_region = 2;

constexpr std::size_t page_size = 4096;
// Larger blocks are mapped for themselves: mostly arrays that grow, which
// a region would leave behind at each size (each mapping costs calls and
// faults, so not too small a line).
constexpr std::size_t largest_small = 256 << 10;
// A region takes memory from the system this much at a time.
constexpr std::size_t chunk_bytes = 1 << 20;
// What a thread keeps of its region when it closes, for the next one: the
// trees of most files and code blocks fit in it.
constexpr std::size_t kept_bytes = 512 << 10;

// Sizes to the next of 16, 32, ... 512, then four steps a doubling.
constexpr std::size_t class_of(std::size_t size) {
  if (size <= 512) return size == 0 ? 0 : (size - 1) / 16;
  const int top = 63 - __builtin_clzll(size - 1);  // 2^top < size <= 2^(top+1)
  const std::size_t step = std::size_t{1} << (top - 2);
  return 32 + static_cast<std::size_t>(top - 9) * 4 + (size - 1 - (std::size_t{1} << top)) / step;
}
constexpr std::size_t class_count = class_of(largest_small) + 1;
std::size_t class_size(std::size_t c) {
  if (c < 32) return (c + 1) * 16;
  const std::size_t top = 9 + (c - 32) / 4;
  return (std::size_t{1} << top) + ((c - 32) % 4 + 1) * (std::size_t{1} << (top - 2));
}

struct FreeBlock {
  FreeBlock* next;
};

// At the start of each chunk; its blocks follow, kept aligned.
struct alignas(16) Chunk {
  Chunk* previous;
  std::size_t bytes;
};

struct Region {
  ~Region();
  std::uint64_t number = 0;  // 0 while closed
  Chunk* chunks = nullptr;   // the newest first; the kept one is the oldest
  char* next = nullptr;      // free space of the newest chunk
  char* end = nullptr;
  std::array<FreeBlock*, class_count> free{};
};

Region::~Region() {
  for (Chunk* chunk = chunks; chunk != nullptr;) {
    Chunk* previous = chunk->previous;
    munmap(chunk, chunk->bytes);
    chunk = previous;
  }
}

thread_local Region region;

std::atomic<std::uint64_t> region_numbers{first_region};

[[noreturn]] void out_of_memory(std::size_t bytes) {
  std::fprintf(stderr, "tree-sitter failed to allocate %zu bytes\n", bytes);
  std::abort();
}

void* map_bytes(std::size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

std::size_t mapping_of(std::size_t size) { return (sizeof(BlockHeader) + size + page_size - 1) & ~(page_size - 1); }

void* user_of(BlockHeader* h) { return h + 1; }
BlockHeader* header_of(void* p) { return static_cast<BlockHeader*>(p) - 1; }

void* new_chunk_for(std::size_t bytes) {
  const std::size_t size = std::max(chunk_bytes, bytes + sizeof(Chunk));
  void* p = map_bytes(size);
  if (p == nullptr) return nullptr;
  Chunk* chunk = static_cast<Chunk*>(p);
  chunk->previous = region.chunks;
  chunk->bytes = size;
  region.chunks = chunk;
  region.next = static_cast<char*>(p) + sizeof(Chunk);
  region.end = static_cast<char*>(p) + size;
  return p;
}

void* from_region(std::size_t size) {
  const std::size_t c = class_of(size);
  if (FreeBlock* block = region.free[c]) {
    region.free[c] = block->next;
    return block;
  }
  const std::size_t bytes = sizeof(BlockHeader) + class_size(c);
  if (static_cast<std::size_t>(region.end - region.next) < bytes && new_chunk_for(bytes) == nullptr) return nullptr;
  BlockHeader* h = reinterpret_cast<BlockHeader*>(region.next);
  region.next += bytes;
  h->size = class_size(c);
  h->owner = region.number;
  return user_of(h);
}

void* allocate(std::size_t size) {
  if (size > largest_small) {
    const std::size_t bytes = mapping_of(size);
    void* p = map_bytes(bytes);
    if (p == nullptr) out_of_memory(size);
    BlockHeader* h = static_cast<BlockHeader*>(p);
    h->size = bytes - sizeof(BlockHeader);
    h->owner = mapped;
    return user_of(h);
  }
  if (region.number != 0) {
    void* p = from_region(size);
    if (p == nullptr) out_of_memory(size);
    return p;
  }
  BlockHeader* h = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
  if (h == nullptr) out_of_memory(size);
  h->size = size;
  h->owner = from_glibc;
  return user_of(h);
}

void release(void* p) {
  if (p == nullptr) return;
  BlockHeader* h = header_of(p);
  if (h->owner == from_glibc) {
    std::free(h);
  } else if (h->owner == mapped) {
    munmap(h, h->size + sizeof(BlockHeader));
  } else if (h->owner == region.number) {
    FreeBlock* block = static_cast<FreeBlock*>(p);
    const std::size_t c = class_of(h->size);
    block->next = region.free[c];
    region.free[c] = block;
  }
  // A block of another thread's region is left to it: it goes back whole.
}

void* ts_malloc_here(std::size_t size) { return allocate(size); }

void* ts_calloc_here(std::size_t count, std::size_t size) {
  if (size != 0 && count > SIZE_MAX / size) out_of_memory(SIZE_MAX);
  void* p = allocate(count * size);
  const BlockHeader* h = header_of(p);
  // A fresh mapping is zero already.
  if (h->owner != mapped) std::memset(p, 0, count * size);
  return p;
}

void* ts_realloc_here(void* p, std::size_t size) {
  if (p == nullptr) return allocate(size);
  BlockHeader* h = header_of(p);
  if (size <= h->size) return p;
  if (h->owner == mapped && size > largest_small) {
    void* moved = mremap(h, h->size + sizeof(BlockHeader), mapping_of(size), MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) out_of_memory(size);
    BlockHeader* m = static_cast<BlockHeader*>(moved);
    m->size = mapping_of(size) - sizeof(BlockHeader);
    return user_of(m);
  }
  if (h->owner == from_glibc && size <= largest_small) {
    BlockHeader* m = static_cast<BlockHeader*>(std::realloc(h, sizeof(BlockHeader) + size));
    if (m == nullptr) out_of_memory(size);
    m->size = size;
    return user_of(m);
  }
  void* grown = allocate(size);
  std::memcpy(grown, p, h->size);
  release(p);
  return grown;
}

void ts_free_here(void* p) { release(p); }

// tree-sitter's allocations go through this file from before main: an
// object made before the allocator changed would be freed by the wrong one
// (a query made at start, deleted at the end).
const bool installed_at_start =
    (ts_set_allocator(ts_malloc_here, ts_calloc_here, ts_realloc_here, ts_free_here), true);

}  // namespace

void open_parse_region() {
  region.number = region_numbers.fetch_add(1);
  if (region.chunks != nullptr) {
    region.next = reinterpret_cast<char*>(region.chunks) + sizeof(Chunk);
    region.end = reinterpret_cast<char*>(region.chunks) + region.chunks->bytes;
  }
}

void close_parse_region() {
  region.number = 0;
  region.free.fill(nullptr);
  // All but the oldest chunk go back; of that one, what lies past the part kept.
  Chunk* chunk = region.chunks;
  while (chunk != nullptr && chunk->previous != nullptr) {
    Chunk* previous = chunk->previous;
    munmap(chunk, chunk->bytes);
    chunk = previous;
  }
  region.chunks = chunk;
  if (chunk != nullptr && chunk->bytes > kept_bytes) {
    madvise(reinterpret_cast<char*>(chunk) + kept_bytes, chunk->bytes - kept_bytes, MADV_DONTNEED);
  }
  region.next = region.end = nullptr;
}

}  // namespace page
