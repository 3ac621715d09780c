// Sealing a fixture body into a data file: the header, the check byte and the
// scrambling of the form asked for, with the player's own scrambler.
#pragma once

#include <cstdint>
#include <string>

#include "support/data_file_writer.h" // Write_Fixture_File

enum Fixture_File_Form { Fixture_Plain = 0, Fixture_Scrambled = 1, Fixture_Protected = 2 };

struct Data_File_Seal {
  int header_size = 10; // 10 for .dat files, 20 for maps
  Fixture_File_Form form = Fixture_Plain;
  uint8_t seeds[3] = {0, 0, 0};                 // nonzero seeds turn the damage test on, also when plain
  std::string protection_block_payload = "key"; // the n bytes of a protected form's block
};

// `header` holds the form's fixed bytes (signature, flag); the seeds go to
// bytes 0, 3, 9 and the check byte (the sum of the plain body) to byte 2. A
// protected form puts the protection block before the body. The body is
// scrambled unless the form is plain.
std::string Seal_Data_File(std::string header, std::string body, const Data_File_Seal& seal);

// A 10-byte ".dat" header of the given form, kind letter and text flag.
std::string Dat_Header_Bytes(Fixture_File_Form form, char kind, bool utf8);
