// A stand-in for libFuzzer when the compiler has none: feeds the target
// random inputs and mutations of its seeds (and of any files named on the
// command line), so that ctest runs every fuzz target briefly.
//
//   fuzz_NAME [--runs=N] [--seed=S] [FILE...]
//   fuzz_NAME --write-seeds=FOLDER   (writes the seeds as files, for a libFuzzer corpus)
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

__attribute__((weak)) std::vector<std::string> Fuzz_Seeds() { return {}; }

namespace {

std::string Mutate(std::string input, std::mt19937& rng) {
  int edits = 1 + rng() % 8;
  for (int e = 0; e < edits; ++e) {
    switch (rng() % 6) {
    case 0: // flip a bit
      if (!input.empty()) input[rng() % input.size()] ^= char(1u << (rng() % 8));
      break;
    case 1: // set a byte to an edge value
      if (!input.empty()) {
        static const unsigned char edges[] = {0x00, 0xFF, 0x7F, 0x80, 0x01, 0xFE};
        input[rng() % input.size()] = char(edges[rng() % sizeof edges]);
      }
      break;
    case 2: // truncate
      if (!input.empty()) input.resize(rng() % input.size());
      break;
    case 3: // insert random bytes
      {
        size_t at = input.empty() ? 0 : rng() % input.size();
        input.insert(at, std::string(1 + rng() % 8, char(rng())));
      }
      break;
    case 4: // a large little-endian 32-bit value
      if (input.size() >= 4) {
        size_t at = rng() % (input.size() - 3);
        uint32_t v = (rng() % 2) ? 0x7FFFFFFFu : uint32_t(rng());
        std::memcpy(&input[at], &v, 4);
      }
      break;
    default: // erase a run
      if (!input.empty()) {
        size_t at = rng() % input.size();
        input.erase(at, 1 + rng() % 16);
      }
    }
  }
  return input;
}

} // namespace

int main(int argc, char** argv) {
  long runs = 1000;
  unsigned seed = 12345;
  std::vector<std::string> seeds = Fuzz_Seeds();
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--runs=", 7) == 0) runs = std::atol(argv[i] + 7);
    else if (std::strncmp(argv[i], "--seed=", 7) == 0) seed = unsigned(std::atol(argv[i] + 7));
    else if (std::strncmp(argv[i], "--write-seeds=", 14) == 0) {
      for (size_t k = 0; k < seeds.size(); ++k)
        std::ofstream(std::string(argv[i] + 14) + "/seed_" + std::to_string(k), std::ios::binary) << seeds[k];
      std::printf("%zu seeds written\n", seeds.size());
      return 0;
    } else {
      std::ifstream in(argv[i], std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      seeds.push_back(s.str());
    }
  }
  for (auto& s : seeds) LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  std::mt19937 rng(seed);
  for (long r = 0; r < runs; ++r) {
    std::string input;
    if (!seeds.empty() && rng() % 4 != 0) {
      input = Mutate(seeds[rng() % seeds.size()], rng);
    } else {
      input.resize(rng() % 512);
      for (auto& c : input) c = char(rng());
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  }
  std::printf("fuzz smoke: %ld runs over %zu seeds, no finding\n", runs, seeds.size());
  return 0;
}
