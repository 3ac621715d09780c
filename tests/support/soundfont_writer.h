// A fixture writer for the smallest soundfont (.sf2) the MIDI player loads:
// one preset of one instrument over 64 frames of silence. It loads in well
// under a millisecond, where an installed soundfont takes tenths of a second.
#pragma once

#include <string>

std::string Silent_Soundfont_Bytes();
