/*
 * Fills byte vectors from std::mt19937 and plain remainders, without a library distribution, so a
 * seed gives the same bytes with any standard library.
 */
#include "support/fixture_bytes.h"

#include <random>
#include <string>

std::vector<uint8_t> Random_Bytes(size_t n, unsigned seed, int alphabet) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  // `alphabet` must not be 0.
  for (auto& b : v) b = uint8_t(rng() % unsigned(alphabet));
  return v;
}

std::vector<uint8_t> Text_Bytes(size_t n, unsigned seed) {
  static const char* words[] = {"the ", "hero ",      "walks ",  "into ", "town ",
                                "\r\n", "Gold: 100 ", "Potion ", "村人 ", "Lv 12 "};
  constexpr size_t count = sizeof words / sizeof words[0];
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) s += words[rng() % count];
  // May cut the last word inside a multi-byte character.
  s.resize(n);
  return {s.begin(), s.end()};
}
