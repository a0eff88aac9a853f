// md4c-html as a filter, the peer of leafpress in the process benchmark:
// all of standard input is one Markdown document, its HTML goes to standard
// output through a 64 KiB stdio buffer.
#include <md4c-html.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

void write_to_stdout(const MD_CHAR* text, MD_SIZE size, void*) { std::fwrite(text, 1, size, stdout); }

}  // namespace

int main() {
  static char out_buffer[64 * 1024];
  std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  std::size_t size = 0, capacity = 64 * 1024;
  char* text = static_cast<char*>(std::malloc(capacity));
  for (;;) {
    if (capacity - size < 64 * 1024) {
      capacity *= 2;
      text = static_cast<char*>(std::realloc(text, capacity));
    }
    if (text == nullptr) return 1;
    const ssize_t n = ::read(STDIN_FILENO, text + size, capacity - size);
    if (n < 0) return 1;
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  const int status = md_html(text, static_cast<MD_SIZE>(size), write_to_stdout, nullptr,
                             MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_PERMISSIVEAUTOLINKS | MD_FLAG_NOHTML,
                             MD_HTML_FLAG_XHTML);
  std::free(text);
  return status == 0 && std::fflush(stdout) == 0 ? 0 : 1;
}
