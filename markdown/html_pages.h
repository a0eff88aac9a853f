// The pages of a large text's HTML. They are huge pages, faulted in whole at
// their first byte, only as far as the HTML's end is foreseen, and small
// pages after it: the last huge page is not taken whole for a few bytes of
// it. The end is foreseen again as the top-level text is passed, as the HTML
// so far grown in the proportion of the text still to come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace markdown {

inline constexpr std::size_t min_html_foresight_step = std::size_t{64} << 10;

struct HtmlPages {
  std::string* html = nullptr;
  const char* storage = nullptr;  // html's storage at the start: foresight stops if it moves
  std::size_t base = 0;           // where the text's HTML starts in html
  std::string_view text;          // the top-level text
  std::size_t step = 0;           // the end is foreseen again after each step of the text
  std::size_t next = std::string_view::npos;  // where in text it is foreseen next; npos: never
  std::uintptr_t huge_end = 0;    // huge pages before this address, small pages after it
};

// Starts the foresight for html, whose room is reserved, with the end
// foreseen `size` bytes after base. Nothing for a small room.
void start_html_pages(HtmlPages& pages, std::string& html, std::size_t base, std::string_view text, std::size_t size);

// The parse has passed `passed` bytes of the text: now and then the end is
// foreseen again.
void foresee_html_end_now(HtmlPages& pages, std::size_t passed);
inline void foresee_html_end(HtmlPages& pages, std::size_t passed) {
  if (passed >= pages.next) [[unlikely]] foresee_html_end_now(pages, passed);
}

// The text is passed. With more_html to come, that the text does not
// foresee, the rest of the room goes on huge pages.
void stop_html_foresight(HtmlPages& pages, bool more_html);

}  // namespace markdown
