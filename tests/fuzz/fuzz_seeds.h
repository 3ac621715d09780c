// Seeds for the fuzz smoke driver: a target may define Fuzz_Seeds() to hand
// the driver valid inputs (made with the writers in tests/support/) that it
// then mutates. libFuzzer builds ignore it.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> Fuzz_Seeds();
