// A page's item facts packed into one string while the site waits for all
// its pages: a tab between the fields, a newline after each item, one
// allocation per page instead of four per item.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "page/page_template.h"

namespace page {

// Tabs and newlines inside a field become spaces.
std::string pack_item_facts(const std::vector<PageItemFact>& facts);

std::vector<PageItemFact> unpack_item_facts(std::string_view packed);

}  // namespace page
