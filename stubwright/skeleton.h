// Writes the skeleton of an implementation: the rebuilt header line, one stub
// per catalogue item, and the closing brace.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/output.h"
#include "stubwright/header_pattern.h"
#include "stubwright/trait_catalogue.h"

namespace stubwright {

// The texts that replace the placeholder words, the same for every item of a run.
struct Substitutions {
  std::string self_text;   // for SELF: the self type and its generics
  std::string param_text;  // for PARAM and RHS: the trait generics without their brackets, or the bare self type
};

Substitutions substitutions_for(const ImplHeader& header);

// The item's stub before any replacement, without a final "\n".
std::string item_text(const TraitItem& item);

// Every non-overlapping occurrence of `word`, left to right; inserted text is not rescanned.
std::string replace_all(std::string_view text, std::string_view word, std::string_view by);

// Returns the exit status: 0, or fail's when an item needs the trait's generic
// argument and the header has none (what was written by then stays written).
int render_skeleton(common::Output& out, const ImplHeader& header, std::span<const TraitItem> items);

}  // namespace stubwright
