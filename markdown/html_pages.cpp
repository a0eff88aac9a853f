#include "markdown/html_pages.h"

#include <sys/mman.h>

#include <algorithm>

#include "common/large_buffer.h"

namespace markdown {
namespace {

constexpr std::uintptr_t huge = common::huge_page_size;

std::uintptr_t room_end(const HtmlPages& pages) {
  return (reinterpret_cast<std::uintptr_t>(pages.storage) + pages.html->capacity()) & ~(common::small_page_size - 1);
}

// Huge pages up to the huge page boundary before `end`, or the one after it
// when that page would be at least half used; never below what is written.
void move_huge_end(HtmlPages& pages, std::uintptr_t end) {
  std::uintptr_t to = end & ~(huge - 1);
  if (end - to >= huge / 2) to += huge;
  const std::uintptr_t written = reinterpret_cast<std::uintptr_t>(pages.storage) + pages.html->size();
  to = std::min(std::max(to, written & ~(huge - 1)), room_end(pages));
  if (to == pages.huge_end) return;
  // Only advice: where the kernel declines, the pages stay as they were.
  if (to > pages.huge_end) {
    ::madvise(reinterpret_cast<void*>(pages.huge_end), to - pages.huge_end, MADV_HUGEPAGE);
  } else {
    ::madvise(reinterpret_cast<void*>(to), pages.huge_end - to, MADV_NOHUGEPAGE);
  }
  pages.huge_end = to;
}

}  // namespace

void start_html_pages(HtmlPages& pages, std::string& html, std::size_t base, std::string_view text, std::size_t size) {
  if (html.capacity() - base < huge) return;
  pages = {&html, html.data(), base, text, std::max(text.size() / 64, min_html_foresight_step), 0, 0};
  pages.next = pages.step;
  // The room may be a former text's, advised otherwise.
  const auto begin = (reinterpret_cast<std::uintptr_t>(html.data()) + common::small_page_size - 1) &
                     ~(common::small_page_size - 1);
  pages.huge_end = room_end(pages);
  ::madvise(reinterpret_cast<void*>(begin), pages.huge_end - begin, MADV_HUGEPAGE);
  move_huge_end(pages, reinterpret_cast<std::uintptr_t>(html.data()) + base + size);
}

void foresee_html_end_now(HtmlPages& pages, std::size_t passed) {
  pages.next = passed + pages.step;
  if (pages.html->data() != pages.storage) {  // grown past its room: a fresh allocation
    pages.next = std::string_view::npos;
    return;
  }
  const double made = static_cast<double>(pages.html->size() - pages.base);
  const double share = static_cast<double>(passed) / static_cast<double>(pages.text.size());
  const double foreseen = static_cast<double>(pages.base) + made / share;
  const double room = static_cast<double>(pages.html->capacity());
  move_huge_end(pages, reinterpret_cast<std::uintptr_t>(pages.storage) +
                           static_cast<std::uintptr_t>(std::min(foreseen, room)));
}

void stop_html_foresight(HtmlPages& pages, bool more_html) {
  if (pages.html == nullptr) return;
  pages.next = std::string_view::npos;
  if (!more_html || pages.html->data() != pages.storage) return;
  // From the huge page after what is written: the small pages before it stay so.
  const std::uintptr_t written = reinterpret_cast<std::uintptr_t>(pages.storage) + pages.html->size();
  const std::uintptr_t from = std::max(pages.huge_end, (written + huge - 1) & ~(huge - 1));
  const std::uintptr_t end = room_end(pages);
  if (end > from) ::madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE);
}

}  // namespace markdown
