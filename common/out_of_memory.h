// Running out of memory ends the process at once, with
// "memory allocation of N bytes failed" on standard error.
#pragma once

#include <cstddef>

namespace common {

// No allocation is made on the way: the message is assembled on the stack.
[[noreturn]] void out_of_memory(std::size_t size);

}  // namespace common
