// Contents for fixture files: incompressible noise and compressible
// game-like text (with multi-byte characters), both repeatable by seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// n bytes drawn from the first `alphabet` byte values.
std::vector<uint8_t> Random_Bytes(size_t n, unsigned seed, int alphabet = 256);

// n bytes of words, line breaks and UTF-8 text.
std::vector<uint8_t> Text_Bytes(size_t n, unsigned seed = 7);
