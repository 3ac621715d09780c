// The MIDI player: our own standard-MIDI-file sequencer driving one
// FluidSynth synthesiser that lives for the whole run, mixed into the sound
// mixer (sound.h).
//
// Songs are registered from memory under song numbers (the player keeps its
// own copy; registering a number again replaces the song). One song plays at
// a time; playing a song replaces the one playing. The sequencer reads
// formats 0 and 1 (format 2 tracks are played together like format 1), tempo
// changes, running status, and skips SysEx and unknown meta events safely.
// Controller 111 marks the loop point: at the end of the song playback
// returns to the last controller 111 (to the top when the song has none).
//
// Volume: Midi_Set_Volume takes the callers' scale on which 0 is 110 % of
// the song's own level and every 1.27 steps is 1 %: level % = 110 + v / 1.27
// (so -127 is 10 % and about -140 or below is silence). The level % goes
// through the same square law as the sound volume curve 0, so MIDI and
// sampled music fade alike.
//
// The soundfont is the setting (Midi_Set_Soundfont_Setting, or the
// environment variable PLAYER_SOUNDFONT) when given, else the first of
// Debian's default soundfont paths that exists. With none, Midi_Load_Library
// fails and the game runs without MIDI.
//
// Midi_Load_Library returns at once: the synthesiser is made and the
// soundfont loaded on a worker thread, so start-up does not wait for it.
// Calls made meanwhile are kept in order and take effect when it is there
// (a song asked for starts then, from its start position); Midi_Get_Status
// shows what was asked for, at position 0. A file that is no soundfont
// fails at once; one that fails to load ends the library as though none
// had been found.
//
// All calls come from the game thread. Before a successful Midi_Load_Library
// every call does nothing (those with a result give 15).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What Midi_Get_Status fills: 20 bytes, the play position at byte 8.
struct Midi_Status {
  int32_t state = 0;       // 0 stopped, 1 playing, 2 paused
  int32_t song = 0;        // song number playing (0 none)
  int32_t position_ms = 0; // song time of the play position
  int32_t tempo_percent = 100;
  int32_t loop_count = 0; // times playback returned to the loop point
};
static_assert(sizeof(Midi_Status) == 20);

// What Midi_Get_Smf_Information fills: 36 bytes, the length at byte 4.
struct Midi_Smf_Information {
  int32_t format = 0;
  int32_t length_ms = 0; // song time from the top to the last event
  int32_t track_count = 0;
  int32_t time_base = 0; // ticks per quarter note
  int32_t total_ticks = 0;
  int32_t loop_tick = -1; // tick of the loop point, -1 none
  int32_t loop_ms = -1;
  int32_t note_count = 0;
  int32_t event_count = 0;
};
static_assert(sizeof(Midi_Smf_Information) == 36);

// The soundfont to use; empty = search the default paths.
void Midi_Set_Soundfont_Setting(const std::string& path);
// The default paths, in search order (a test may replace them).
std::vector<std::string> Midi_Default_Soundfont_Paths();
void Midi_Set_Default_Soundfont_Paths(const std::vector<std::string>& paths);
// The soundfont loaded, empty before a successful load.
std::string Midi_Soundfont_Path();
// The message key of the start-up box when no soundfont is found (shown
// through the message catalogue, caption "初期化失敗").
const char16_t* Midi_Missing_Soundfont_Message();

// 0 loaded (also when already loaded), 1 no soundfont or no synthesiser.
int Midi_Load_Library();
bool Midi_Library_Loaded();
// The soundfont has loaded and songs play.
bool Midi_Ready();
// Waits up to `timeout_ms` for the load to end (tests and tools); gives Midi_Ready().
bool Midi_Wait_Ready(int timeout_ms);
// Tests: while held, the loader does not make its synthesiser available.
void Midi_Test_Hold_Loading(bool hold);
// Connects the synthesiser to the mixer; -1 (the system's MIDI mapper) and
// -1100 (the software synthesiser) both mean our synthesiser. 0 done.
int Midi_Open_Device(int device);
// Plays song `song` from `position_ms` with every note shifted by `key`
// semitones (-24..24; the drum channel is not shifted). 0 done, 1 no song.
int Midi_Play(int song, int position_ms, int key);
void Midi_Stop();
void Midi_Pause();
void Midi_Restart();
void Midi_Set_Tempo(float factor); // 1.0 = the song's own tempo
void Midi_Set_Volume(int volume);  // 0 = 110 %, see the header
void Midi_Get_Status(Midi_Status* status);
int Midi_Add_List_From_Memory(const void* image, size_t size, int song);
void Midi_Delete_List_Item(int song);
void Midi_Clear_List();
int Midi_Get_Smf_Information(Midi_Smf_Information* info, int song);
// Ends the synthesiser (at exit); afterwards Midi_Load_Library may load again.
void Midi_Unload_Library();
