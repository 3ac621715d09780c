// The interpreter's frame driver and error sink, shared with the picture tests over a map.
#include "../interpreter/interpreter_harness.cpp"
