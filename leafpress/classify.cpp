/*
 * Continues indent_length's count past its spaces and tabs, returning the total.
 */
#include "leafpress/classify.h"

#include "common/unicode.h"

namespace leafpress {

std::size_t indent_length_from(std::string_view line, std::size_t at) {
  return at + common::leading_white_space(line.substr(at));
}

}  // namespace leafpress
