#include "sound/sound_manager.h"

#include "shell/globals.h"

void Sound_Manager::Play(int, int, int, int, int) {}

void Sound_Manager::Load_File_Sound(int kind, int row, const std::string& name) {
  if (kind < 0 || kind > 2 || row < 0) return;
  auto& names = file_names[kind];
  if (names.size() <= size_t(row)) names.resize(size_t(row) + 1);
  names[size_t(row)] = name;
}

void Sound_Manager::Update_Fades() {}

void Sound_Manager::Reset_Slots() {
  for (auto& rows : row_handles) rows.assign(20, 0);
}

void Sound_Manager::Release_Unused(int) {}

void Sound_Manager::Stop_Se(int) {}

std::map<std::string, int>& Named_Sound_Map(int kind) {
  return kind / 2 == 0 ? named_music : named_effects;
}

void Clear_Sound_Queues() {}

int Count_Loaded_Sounds() {
  int n = 0;
  for (auto& rows : The_Sound_Manager.row_handles)
    for (int h : rows) n += h != 0;
  return n;
}
