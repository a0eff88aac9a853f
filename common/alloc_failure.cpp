// Running out of memory ends the process at once with
// "memory allocation of N bytes failed" on standard error, N the requested size.
// Every allocation of both programs goes through these replacements.
#include <cstdlib>
#include <new>
#include <unistd.h>

#include "common/process.h"

namespace {

[[noreturn]] void allocation_failed(std::size_t size) {
  // The output is written out however the process ends, this way too.
  common::write_out_for_abort();
  // No allocation from here on: the message is assembled on the stack.
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + size % 10);
    size /= 10;
  } while (size != 0);
  char line[80] = "memory allocation of ";
  std::size_t at = sizeof("memory allocation of ") - 1;
  while (n > 0) line[at++] = digits[--n];
  for (const char* tail = " bytes failed\n"; *tail; ++tail) line[at++] = *tail;
  ssize_t ignored = ::write(STDERR_FILENO, line, at);
  (void)ignored;
  std::abort();
}

void* allocate(std::size_t size) {
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  allocation_failed(size);
}

void* allocate_aligned(std::size_t size, std::align_val_t align) {
  const auto alignment = static_cast<std::size_t>(align);
  std::size_t rounded = (size + alignment - 1) / alignment * alignment;
  if (rounded == 0) rounded = alignment;
  if (void* p = std::aligned_alloc(alignment, rounded)) return p;
  allocation_failed(size);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) { return allocate_aligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return allocate_aligned(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
