// The sound manager: background music (BGM, kind 0), background sound (BGS,
// kind 1) and sound effects (SE, kind 2), each a table of the system database
// (type kind + 1) whose rows name a file and its volume, speed and loop
// point. BGM and BGS are single channels that cross-fade from the sound they
// replace; sound effects are requests with a delay and an instance number.
// MIDI music rows go to the MIDI player. Everything runs on the game thread.
//
// Row items: 0 file name (relative to the data folder); 1 volume percent;
// 2 speed percent (frequency, or tempo for MIDI); 3 loop-back point in ms
// (0: the file's "LOOPSTART="/"LOOPLENGTH=" tags), for a MIDI song the key
// shift in semitones (-24..24).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// One sound-effect play: delay in frames (> 0 waiting, 0 due, -1 started);
// handle -1 marks a stop request; instance 0 is the row's own handle, any
// other value a duplicate of that instance.
struct Se_Request {
  int32_t handle = 0;
  int32_t delay = 0;
  int32_t instance = 0;
  bool operator==(const Se_Request&) const = default;
};

// At most this many effect rows stay loaded once their play has ended; the
// rows used longest ago are released first.
constexpr int Se_Cache_Rows = 30;

struct Sound_Manager {
  // Per kind: system-database row -> loaded handle (0 not loaded).
  std::vector<int> row_handles[3];
  // handle -> the sound's own playback frequency in Hz.
  std::map<int, int> base_frequency;
  // handle -> loop-back point / loop end in samples, from the file's tags.
  std::map<int, int> loop_start;
  std::map<int, int> loop_end;
  int32_t bgm_old_handle = 0, bgm_handle = 0; // fading out / now playing (0 while MIDI plays)
  int32_t bgs_old_handle = 0, bgs_handle = 0;
  int32_t bgm_fade_left = -1, bgs_fade_left = -1;   // frames still to go; -1 idle
  int32_t bgm_fade_total = -1, bgs_fade_total = -1; // length of the running fade in frames
  int32_t bgm_volume = 100, bgs_volume = 100;       // row volume % x master volume % / 100
  int32_t bgm_speed = 100, bgs_speed = 100;         // speed % (frequency, or MIDI tempo)
  int32_t bgm_old_volume = 0, bgs_old_volume = 0;   // volume of the outgoing sound at its fade start
  int32_t bgm_fade_from = 0, bgs_fade_from = 0;     // volume the fade-in starts from
  std::vector<Se_Request> se_requests;
  // Per BGM row: 1 a MIDI file registered with the MIDI player, -1 one not
  // found, 0 not MIDI.
  std::vector<int> midi_rows;
  bool bgm_is_midi = false, bgm_old_is_midi = false;
  int32_t loaded_se_count = 0; // effects loaded since the last reset
  bool midi_preloaded = false;
  int32_t midi_song = 0;             // MIDI list number now playing (row + 1)
  int32_t midi_key = 0;              // its key shift in semitones
  std::vector<int> named_se_playing; // effects given by name still playing when their spare row was reused
  double volume_factor = 2.5; // percent -> the 0..255 volume; 1.0 for game data of version 210 or below
  // Per effect row: the play count when it was last played (the cache's age).
  std::map<int, int64_t> se_last_use;
  int64_t se_play_count = 0;
  // The sounds whose load failed and was reported since the sounds were
  // last released (Release_Unused, which Reset runs too): a file by the key
  // the name maps use (data folder path + name), a row without a file name
  // by Blank_Sound_Row_Key. The file is still looked for at every play (a
  // download may bring it), but its failure is not reported again: a
  // missing effect played every frame is one report, not one a frame.
  std::set<std::string> failed_sounds;

  // Loads the file of a row into a handle; true when nothing needs
  // reporting (also when nothing was loaded).
  bool Load_Sound(int kind, int row);
  // Forgets and deletes one handle (never the playing BGM or BGS, nor an
  // effect a request still uses).
  void Release_Handle(int kind, int handle);
  // Deletes the loaded sound of one row; true when something was released.
  bool Release_Sound(int kind, int row);
  // Some row, channel, request or name map still holds the handle.
  bool Handle_Held(int handle) const;
  // Releases the effect rows used longest ago while more than Se_Cache_Rows
  // are loaded (rows in use are kept).
  void Trim_Se_Cache();
  // Registers every MIDI file of the BGM table with the MIDI player, once.
  void Preload_Midi();
  // Stops the effects of an instance: -1 all, 0 also the rows' own handles
  // and the effects given by name.
  void Stop_Se(int instance);
  // midi_rows := BGM row count + 20 zeros; the row tables sized alike.
  bool Reset_Slots();
  // Stops and releases everything the manager holds and starts afresh
  // (the screen state's numbers and names are kept).
  bool Reset();

  // Plays or stops a row: frames are the fade for BGM and BGS, the delay for
  // SE; position in ms; instance as in Se_Request (-1 in a stop: all). Row
  // -1 (or 65535) stops the kind.
  void Play(int kind, int row, int frames, int position, int instance);

  // The per-frame sound update: fades, effect starts and their clean-up.
  void Update_Fades();
  // Releases loaded sounds that no longer play (forced: all of them).
  bool Release_Unused(int forced);

  // Loads a file given by name for a spare row of the kind.
  void Load_File_Sound(int kind, int row, const std::string& name);
  // Registers a sound given by a request text ("name\nvolume\nspeed\nitem3")
  // in the next spare row and gives that row; -1 for no file name, -10 when
  // nothing is left to play ("INITIALIZE", or only the playing sound's
  // settings changed).
  int Play_By_Name(int kind, int frames, int item3, int volume, int speed, int position,
                   const std::string& text);
  // Reads "LOOPSTART=" and "LOOPLENGTH=" tags that start in the first 1,000
  // bytes of a file image into loop_start and loop_end.
  void Read_Loop_Tags(int handle, const uint8_t* image, size_t size);

  // Scripts change the music or background sound now playing (kind 0 BGM,
  // 1 BGS): its volume percent, reached over 3 frames (or the rest of a
  // fade already running), or its speed percent (the MIDI tempo, else the
  // frequency). Apply_Master_Volume recomputes the volume after the master
  // volume of the kind changed; the next fade update applies it at once.
  void Set_Playing_Volume(int kind, int percent);
  void Set_Playing_Speed(int kind, int percent);
  void Apply_Master_Volume(int kind);

  // The handle of a row, 0 for none or a row out of range.
  int Row_Handle(int kind, int row) const;
  void Set_Row_Handle(int kind, int row, int handle);
  // A BGM row names a MIDI file the player registered (out of range: no).
  int Midi_Row(int row) const;

  bool operator==(const Sound_Manager&) const = default;
};

// The map of sounds loaded by file name (data folder path + file name ->
// handle) that a kind uses: named_music for BGM and BGS, named_effects for SE.
std::map<std::string, int>& Named_Sound_Map(int kind);

// Plays effect row `row` when it names a file (windows' cursor, decision and
// cancel sounds).
void Play_Se_If_Set(int row);
// Adjusts a volume for the MIDI player's scale.
int Midi_Volume_Curve(int v);
// Deletes the sound loaded under a key (data folder path + file name).
void Release_File_Sound(const std::string& key);
// Empties the sound-effect requests (a saved game is being restored).
bool Clear_Sound_Queues();
// Rows of the three kinds that hold a handle.
int Count_Loaded_Sounds();
// Handles the manager owns: rows, channels, requests and the name maps
// (each counted once). After a reset or a map change every live sound
// handle of the mixer is one of these.
std::vector<int> Sound_Manager_Owned_Handles();
