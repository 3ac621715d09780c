/*
 * Copies the running settings into a Game.dat fixture, replaces the version word and loads the
 * result back from memory, so no file touches the disk.
 */
#include "support/game_version.h"

#include <string>
#include <vector>

#include "data/game_settings.h"
#include "support/data_file_writer.h"

bool Read_Game_Dat_Version(int version, bool utf8) {
  Game_Settings& settings = The_Game_Settings;
  Game_Dat_Fixture game;
  game.header.utf8 = utf8;
  game.bytes = settings.byte_settings;
  game.texts = settings.text_settings;
  game.words = settings.word_settings;
  // Too short a list is lengthened with zeros so the index exists.
  if (game.words.size() <= size_t(Word_Data_Version)) game.words.resize(size_t(Word_Data_Version) + 1);
  game.words[size_t(Word_Data_Version)] = int16_t(version);
  const std::string file = Game_Dat_Bytes(game);
  return settings.Load_From_Memory(std::vector<uint8_t>(file.begin(), file.end()), false) == 1;
}
