// The block scans against a byte-at-a-time reading of the same predicate, on
// buffers exactly as long as the text, so that a read past the end shows
// under the sanitizers; every length up to a few blocks, every match place.
#include "common/scan.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

namespace {

namespace scan = common::scan;

// '<', '&' and every byte with the top bit set: a predicate with a signed
// comparison in it, as the callers write them.
bool wanted_byte(char c) { return c == '<' || c == '&' || static_cast<signed char>(c) < 0; }
scan::Block wanted(scan::Block v) {
  return (v == scan::splat('<')) | (v == scan::splat('&')) | scan::signed_less(v, scan::splat(0));
}

TEST(Scan, BlockScansAgreeWithBytewiseReading) {
  std::mt19937 random(11);
  const std::string alphabet = std::string("ab <&\n") + "\xC3\xA9";
  for (std::size_t n = 0; n <= 200; ++n) {
    for (int round = 0; round < 20; ++round) {
      const auto text = std::make_unique<char[]>(n);
      // Mostly one match or none, so the scans must find it wherever it is.
      for (std::size_t i = 0; i < n; ++i) text[i] = round < 10 ? 'a' : alphabet[random() % alphabet.size()];
      if (round < 10 && n > 0 && round > 0) text[random() % n] = "<&\xFF"[round % 3];
      const char* const end = text.get() + n;
      for (std::size_t from = 0; from <= n; ++from) {
        const char* expected = text.get() + from;
        while (expected != end && !wanted_byte(*expected)) ++expected;
        ASSERT_EQ(scan::find_first(text.get() + from, end, wanted), expected) << "n " << n << " from " << from;
        ASSERT_EQ(scan::find_first_rare(text.get() + from, end, wanted), expected) << "n " << n << " from " << from;
        const char* last = text.get() + from;
        while (last != text.get() && !wanted_byte(last[-1])) --last;
        ASSERT_EQ(scan::find_last_before(text.get(), text.get() + from, wanted), last) << "n " << n << " from " << from;
      }
      if (n < 64) {
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < n; ++i) bits |= std::uint64_t{wanted_byte(text[i])} << i;
        ASSERT_EQ(scan::mask64_tail(text.get(), n, wanted), bits) << "n " << n;
      }
    }
  }
}

}  // namespace
