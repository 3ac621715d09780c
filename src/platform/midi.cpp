// The MIDI player: first stage, no soundfont is ever found.
#include "platform/midi.h"

void Midi_Set_Soundfont_Setting(const std::string&) {}
std::vector<std::string> Midi_Default_Soundfont_Paths() { return {}; }
void Midi_Set_Default_Soundfont_Paths(const std::vector<std::string>&) {}
std::string Midi_Soundfont_Path() { return {}; }
const char16_t* Midi_Missing_Soundfont_Message() {
  return u"MIDIの音色ファイル（サウンドフォント）が見つかりませんでした。\r\nMIDI再生なしで起動します。";
}
int Midi_Load_Library() { return 1; }
bool Midi_Library_Loaded() { return false; }
int Midi_Open_Device(int) { return 15; }
int Midi_Play(int, int, int) { return 15; }
void Midi_Stop() {}
void Midi_Pause() {}
void Midi_Restart() {}
void Midi_Set_Tempo(float) {}
void Midi_Set_Volume(int) {}
void Midi_Get_Status(Midi_Status* status) {
  if (status) *status = Midi_Status{};
}
int Midi_Add_List_From_Memory(const void*, size_t, int) { return 15; }
void Midi_Delete_List_Item(int) {}
void Midi_Clear_List() {}
int Midi_Get_Smf_Information(Midi_Smf_Information*, int) { return 15; }
void Midi_Unload_Library() {}
