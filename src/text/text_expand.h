// Expansion of typed game text into escaped text: every value code is
// replaced by the value it names (variables, self variables, system values
// and strings, database names and cells, picture names) and every display
// code by its escape. Runs on the game thread only; keeps no state.
#pragma once

#include <string>

// map_event, common_event: whose self variables \self[ and \cself[ read;
// map: the map of those map-event self variables. values_only: only value
// codes are expanded. wrap: the text is framed by prefix and suffix (either
// may be null). at_line: a leading "@n" line is taken off and n stored in
// system value 0.
std::string Expand_Text_Codes(int map_event, int common_event, int map, bool values_only, bool wrap,
                              const std::string* prefix, const std::string* suffix, bool at_line,
                              std::string text);
// The same; `refused` says whether a value would have made the text longer
// than a string may be (reported as every too-long string is): the rest of
// its codes then stay as typed.
std::string Expand_Text_Codes(int map_event, int common_event, int map, bool values_only, bool wrap,
                              const std::string* prefix, const std::string* suffix, bool at_line,
                              std::string text, bool& refused);
