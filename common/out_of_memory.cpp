#include "common/out_of_memory.h"

#include <cstdlib>
#include <unistd.h>

#include "common/process.h"

namespace common {

void out_of_memory(std::size_t size) {
  // The output is written out however the process ends, this way too.
  write_out_for_abort();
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

}  // namespace common
