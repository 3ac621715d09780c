// Fixture writers for "BasicData/CommonEvent.dat" and single ".common" files.
#pragma once

#include <string>
#include <vector>

#include "data/common_event.h"
#include "support/event_file_sealing.h"
#include "support/event_writer.h"

struct Common_Event_Write_Options {
  // How many sections each record stores: 1 (ends after the note) to 5 (all).
  int sections = 5;
  Fixture_File_Form form = Fixture_Plain;
  uint8_t seeds[3] = {0, 0, 0};
  bool utf8 = true;
  uint8_t format = 0x90;  // 0x8F, 0x90 or 0xC9
  uint8_t trailer = 0x90; // 0x8F or 0x90
};

// One record in the form the reader takes, with `sections` sections.
// `section_bytes`, when given, replaces the five section and closing bytes
// (an entry of -1 keeps the written one).
void Write_Common_Event(Script_Byte_Writer& out, const Common_Event& event, int sections = 5,
                        std::vector<int> section_bytes = {});
// The whole CommonEvent.dat.
std::string Common_Event_Dat_Bytes(const Common_Event_List& list,
                                   const Common_Event_Write_Options& options = {});
bool Write_Common_Event_Dat(const std::string& path, const Common_Event_List& list,
                            const Common_Event_Write_Options& options = {});
// A single ".common" file: the magic (UTF-8 or code page), the count, the records.
std::string Common_Event_File_Bytes(const std::vector<Common_Event>& events, bool utf8 = true,
                                    int sections = 5);
bool Write_Common_Event_File(const std::string& path, const std::vector<Common_Event>& events,
                             bool utf8 = true);
