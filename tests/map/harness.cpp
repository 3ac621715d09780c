// The interpreter's frame driver and command-list builder, shared with the map tests.
#include "../interpreter/interpreter_harness.cpp"
