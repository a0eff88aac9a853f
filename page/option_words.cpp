/*
 * Recognises an option word with its value, attached or in the next word, and reads job counts.
 */
#include "page/option_words.h"

#include <charconv>

namespace page {

OptionValue take_option_value(const std::vector<std::string_view>& args, std::size_t& i, std::string_view shortname,
                              std::string_view longname, std::string_view& value) {
  const std::string_view arg = args[i];
  if (arg == longname || (!shortname.empty() && arg == shortname)) {
    if (i + 1 == args.size()) return OptionValue::Missing;
    value = args[++i];
    return OptionValue::Taken;
  }
  if (arg.starts_with(longname) && arg.size() > longname.size() && arg[longname.size()] == '=') {
    value = arg.substr(longname.size() + 1);
    return OptionValue::Taken;
  }
  // Cutting two bytes assumes a short name of one dash and one letter: "-oDIR" gives "DIR".
  if (!shortname.empty() && arg.starts_with(shortname) && !arg.starts_with("--") && arg.size() > 2) {
    value = arg.substr(2);
    return OptionValue::Taken;
  }
  return OptionValue::NotThisOption;
}

unsigned parse_jobs(std::string_view text) {
  unsigned jobs = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  // The whole text must be digits that fit an unsigned, so "4x" and a number too large both give
  // 0.
  return ec == std::errc() && end == text.data() + text.size() ? jobs : 0;
}

}  // namespace page
