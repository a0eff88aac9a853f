#include "stubwright/trait_catalogue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace stubwright {
namespace {

struct SkeletonCase {
  std::string line;
  std::string out;
  int status;
};

// catalogue_skeletons.txt: blocks of an impl line, "----", the output, and
// "==== " with the status; lines starting with "#" before the first block.
std::vector<SkeletonCase> read_skeleton_cases() {
  std::vector<SkeletonCase> cases;
  std::istringstream in(test_support::read_file(CATALOGUE_SKELETONS));
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("#")) continue;
    SkeletonCase c{line, "", -1};
    std::getline(in, line);  // "----"
    while (std::getline(in, line) && !line.starts_with("==== ")) c.out += line + "\n";
    c.status = std::atoi(line.c_str() + 5);
    cases.push_back(std::move(c));
  }
  return cases;
}

// What a user sees for every catalogue trait, with trait generics and without.
TEST(Lookup, EveryCatalogueTraitGivesItsSkeleton) {
  const std::vector<SkeletonCase> cases = read_skeleton_cases();
  ASSERT_FALSE(cases.empty());
  for (const SkeletonCase& c : cases) {
    const auto result = test_support::run_process(STUBWRIGHT_BINARY, c.line + "\n");
    EXPECT_EQ(result.out, c.out) << c.line;
    EXPECT_EQ(result.exit_status, c.status) << c.line;
    EXPECT_EQ(result.err, "") << c.line;
  }
}

TEST(Lookup, OnlyWholeExactNamesAreFound) {
  const char* const unknown[] = {
      "add", "display", "ADD", "ops::Add", "fmt::Display", "::Add", "Add ", " Add", "Ad", "Adds",
      "ExactSizeIterator", "DoubleEndedIterators", "", "Iter", "Errors", "Foo",
  };
  for (const char* name : unknown) EXPECT_FALSE(lookup(name).has_value()) << name;
  EXPECT_FALSE(lookup(std::string_view("Add\0", 4)).has_value());
}

}  // namespace
}  // namespace stubwright
