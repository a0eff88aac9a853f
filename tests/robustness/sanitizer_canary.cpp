// Deliberately broken, built only under the sanitizers: the fault tests run it
// to show that a report ends the run with a failure and is seen on stderr.
// Standard input names the fault.
#include <climits>
#include <cstring>
#include <iostream>
#include <string>

int main() {
  std::string what;
  std::getline(std::cin, what);
  if (what == "heap-overflow") {
    char* bytes = new char[8];
    std::memset(bytes, 0, 8);
    volatile int at = 8;
    const int value = bytes[at];
    delete[] bytes;
    return value;
  }
  if (what == "signed-overflow") {
    volatile int big = INT_MAX;
    return big + 1 > 0 ? 0 : 1;
  }
  if (what == "leak") {
    static char* volatile kept;
    kept = new char[64];
    kept[0] = 1;
    const int first = kept[0];
    kept = nullptr;
    return first - 1;
  }
  return 0;
}
