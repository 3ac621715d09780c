// The sound manager: background music (BGM, kind 0), background sound (BGS,
// kind 1) and sound effects (SE, kind 2), as the runtime shell reaches it.
#pragma once

#include <map>
#include <string>
#include <vector>

struct Sound_Manager {
  // Per kind: system-database row -> loaded handle (0 none).
  std::vector<int> row_handles[3];
  // Per kind: names of the sounds loaded by file name.
  std::vector<std::string> file_names[3];

  // Plays or stops the sound of a row; row -1 with (0, 0, -1) stops the kind.
  void Play(int kind, int row, int frames, int position, int instance);
  // Loads a sound given by file name for a spare row.
  void Load_File_Sound(int kind, int row, const std::string& name);
  void Update_Fades();
  // Resizes the row tables to the system-database row counts plus 20.
  void Reset_Slots();
  // Deletes loaded sounds that are not playing (all when forced is 1).
  void Release_Unused(int forced);
  // Stops the SE instances of a row (every row for -1).
  void Stop_Se(int row);

  bool operator==(const Sound_Manager&) const = default;
};

// The map of sounds loaded by file name (data folder path + file name ->
// handle) that a kind uses: named_music for BGM and BGS, named_effects for SE.
std::map<std::string, int>& Named_Sound_Map(int kind);

// Empties the four sound request lists.
void Clear_Sound_Queues();
// Loaded sound handles over the three kinds.
int Count_Loaded_Sounds();
