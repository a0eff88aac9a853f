// How the page tool's programs read option words: one rule for an option's
// value and one for a count of jobs.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace page {

enum class OptionValue { NotThisOption, Taken, Missing };

// Whether args[i] is the option `shortname` (may be empty: none) or
// `longname` with its value: "-o DIR", "-oDIR", "--output DIR",
// "--output=DIR". A value in the next word moves i past it.
OptionValue take_option_value(const std::vector<std::string_view>& args, std::size_t& i, std::string_view shortname,
                              std::string_view longname, std::string_view& value);

// A positive number of jobs, the whole text; 0 when it is not one.
unsigned parse_jobs(std::string_view text);

}  // namespace page
