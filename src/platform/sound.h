// Sound handles and the mixer of the player.
//
// A sound handle is a positive number naming one loaded sound: its decoded
// samples (shared between duplicates) and its own playing state (position,
// volume, pan, frequency, loop points). Handles are never 0 and never reused
// within a run; every call on -1, 0, an unknown or a deleted handle does
// nothing and, where it has a result, gives -1.
//
// Formats, found from the content: Ogg Vorbis, Ogg Opus, MP3, WAV and the
// other PCM forms that libsndfile reads (AIFF, FLAC, AU, ...). MIDI files are
// not sounds (the MIDI player in midi.h plays them).
//
// The mixer
// - runs in float inside SDL's audio callback, stereo, asking for 44,100
//   frames a second (the rate of most game music and effects, which then
//   play with no resampling at all) and a device buffer of 512 frames (about
//   11.6 ms), and taking the rate and buffer the device grants; it mixes in
//   blocks of the device buffer (at most 1,024 frames);
// - is fed only by messages from the game thread (play, stop, volume, pan,
//   frequency, position, loop points) through a single-producer queue, and by
//   decoded sample buffers that never change once the callback can see them;
//   the game thread never locks anything the callback needs;
// - music (load type 2) is decoded ahead of the callback on a worker thread
//   into blocks added as the decoder goes, to what the file holds (a
//   header's length is only a first guess; the file's size bounds it), so
//   music streamed and loaded whole plays the same samples; a voice that
//   catches up with the decoder waits in silence instead of reading
//   undecoded samples;
// - loops are spliced sample-exactly before resampling, so the resampler sees
//   one continuous stream and the splice makes no click;
// - frequency changes (speed and pitch together) resample music with
//   speexdsp at quality 4, and sound effects (the many short sounds that
//   overlap) with our own 4-tap cubic interpolation (resampler.h), about a
//   tenth of speexdsp's cost and within 1.5 dB of its quality 1 on speech;
// - volume changes ramp over one buffer so that steps make no zipper noise;
//   a volume or pan set together with the start (before the callback has
//   mixed it) applies at once, so "play, then set volume 0" makes no burst;
// - the sum of all voices goes through a bus limiter (instant attack, 150 ms
//   release, at 0.98 of full scale) and then a soft clipper (a knee above
//   0.80 that bends toward full scale and never reaches it), so overlapping
//   sound effects duck a little but never clip.
//
// Volume is the 0..255 scale of the game's sound calls; values above the
// full level are allowed and raise the gain, up to +12 dB. Two curves map
// the scale to amplitude, selected by Sound_Set_Volume_Curve:
// - curve 0 (current game data): amplitude = (v / 255)^2, full at 255,
//   +12 dB at 510. Game data of this generation computes volumes as
//   percent × 2.5 and fades them linearly in the percent; a square law makes
//   such a fade sound even (a linear amplitude would stay loud and collapse
//   at the very end), halving the setting lowers the level by 12 dB, near
//   the 10 dB that listeners hear as "half as loud", and, unlike a decibel
//   table with a floor, it reaches true silence smoothly at 0 with no step.
// - curve 1 (game data of version 210 or below, which computes volumes as
//   percent × 1.0): amplitude = v / 100, linear. Such data means 100 as its
//   full volume; a linear map puts 100 at unity so old and new games at 100 %
//   play at the same level, and old data fading in percent gets the linear
//   amplitude fade it was mixed against.
//
// Pan: -255 full left .. 0 centre .. 255 full right. The far channel is
// lowered by a quarter-sine law; the near channel stays at unity, so a
// centred sound keeps its level.
//
// Headless: with SDL's dummy audio driver the callback runs on SDL's thread
// as usual; with no device at all a thread of ours pulls the mixer at the
// real rate; in offline mode (Sound_Init with offline set) nothing pulls and
// tests call Sound_Render_Offline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Play types of Sound_Play.
constexpr int SOUND_PLAY_BACK = 1; // play once and return at once
constexpr int SOUND_PLAY_LOOP = 3; // loop between the loop points

// Load types (hints for the next load).
constexpr int SOUND_LOAD_DECODE_ALL = 0; // decode at load (sound effects)
constexpr int SOUND_LOAD_STREAM = 2;     // decode ahead on a worker (music)

struct Sound_Config {
  bool offline = false;    // no device; the caller pulls Sound_Render_Offline
  int rate = 44100;        // mixer frames per second
  int device_frames = 512; // device buffer in frames (at most 1024)
};

// Starts the mixer (and SDL's audio, unless offline). Called lazily by the
// first sound call with the default config; a test calls it first with its
// own. A second call while running gives 0 and changes nothing. Without a
// device the mixer pulls itself; one line on standard error says so, the
// first time only until the settings are reset (Sound_Reset_Settings).
int Sound_Init(const Sound_Config& config = {});
// Stops the device, deletes every handle. Safe to call when not started.
void Sound_Shutdown();
// The same at the end of the process. A device that stopped taking its
// sound (a sound server that hangs, a pipe that nobody reads) would hold
// its close for ever: the close is waited for at most `wait_ms`, and the
// process then goes on to its end without it (false).
bool Sound_Shutdown_Before_The_End(int64_t wait_ms);
bool Sound_Is_Initialised();
int Sound_Mixer_Rate(); // frames a second of the mixer, 0 when not started
// Puts the settings a game's start chooses (the load option and type, the
// volume curve) back to those of a program that has started no game, which
// has not yet said that it plays without a sound device; the mixer and its
// handles stay as they are.
void Sound_Reset_Settings();

// The audio output as opened. The latency is the time from a play to its
// first sample leaving the device: the device buffer plus one mixer block.
struct Sound_Output_Info {
  bool running = false;   // the mixer runs
  bool on_device = false; // on an audio device (not offline, not pulled by our own thread)
  int rate = 0;           // frames a second (the device's, when it has one)
  int device_frames = 0;  // the device buffer granted (asked for without a device)
  int block_frames = 0;   // frames the mixer mixes at a time
  double latency_ms = 0;  // (device_frames + block_frames) / rate
};
Sound_Output_Info Sound_Get_Output_Info();
// Offline mode: runs the mixer for `frames` frames into `out` (stereo,
// interleaved, 2 × frames floats). Gives the frames written (0 when the
// mixer is not offline).
int Sound_Render_Offline(float* out, int frames);

// Settings for the next load: option 0/1 and type 0/2 are hints (see above).
void Sound_Set_Load_Option(int option);
void Sound_Set_Load_Type(int type);

// Loads a sound from a file image; the bytes are copied. `buffer_count` (the
// callers' 3) and `unused` (-1) are accepted and ignored. Gives the handle or
// -1 when the format is not known or the data is damaged.
int Sound_Load_From_Memory(const void* data, size_t size, int buffer_count = 3, int unused = -1);
// Opens a loose sound file for its length and position queries (and play).
// The path is used as given: a caller with a name from game data checks it
// (Is_Safe_Path) and reads archived files itself (Sound_Load_From_Memory).
int Sound_Open_Streamed(const std::string& path);
// The same over a file image (read by the caller, e.g. from an archive).
int Sound_Open_Streamed_From_Memory(const void* data, size_t size);
// A new handle over the same decoded samples, at the loaded state
// (position 0, its own rate, full volume, centre, the loop points of h).
int Sound_Duplicate(int handle, int buffer_count = 1);
int Sound_Delete(int handle);
// Deletes every sound handle. The argument (the callers' 0) is ignored.
int Sound_Delete_All(int unused = 0);
int Sound_Count(); // live handles

// Plays the sound: SOUND_PLAY_BACK once, SOUND_PLAY_LOOP looped; from_top 1
// starts at the top, 0 at the current position. 0 done, -1 bad handle.
int Sound_Play(int handle, int play_type, int from_top);
int Sound_Stop(int handle);
// 1 playing, 0 stopped or ended, -1 bad handle.
int Sound_Is_Playing(int handle);

// Volume on the 0..255 scale (above 255 allowed, see the header).
int Sound_Set_Volume(int volume, int handle);
int Sound_Get_Volume(int handle);
// 0 the square curve, 1 the linear curve (see the header); applies to all.
void Sound_Set_Volume_Curve(int curve);
int Sound_Get_Volume_Curve();
float Sound_Volume_To_Gain(int volume); // the amplitude of a volume

int Sound_Set_Pan(int pan, int handle); // -255 .. 255
int Sound_Get_Pan(int handle);

// Playback frequency in Hz: the rate at which the sound's samples are played
// (speed and pitch together). -1 restores the file's own rate.
int Sound_Set_Frequency(int hz, int handle);
int Sound_Get_Frequency(int handle); // Hz now set; the file's rate at load

// Position of the next sample to play.
int Sound_Set_Position_Samples(int64_t sample, int handle);
int Sound_Set_Position_Time(int ms, int handle);
int64_t Sound_Get_Position_Samples(int handle);
int Sound_Get_Position_Time(int handle);
int64_t Sound_Get_Total_Samples(int handle);
// Waits up to `timeout_ms` for the decoder of a streamed sound to finish
// (tests and tools). 1 decoded, 0 still decoding, -1 bad handle.
int Sound_Wait_Decoded(int handle, int timeout_ms);
int Sound_Get_Total_Time(int handle); // length in ms, -1 bad handle

// Loop points of a looped play, in samples of the file's own rate.
// The loop-back point is where playback resumes after the jump (0 = the top;
// a point at or past the end counts as 0). The loop end is where playback
// jumps back (0, a point at or before the loop-back point, or a point past
// the end = the end of the data).
int Sound_Set_Loop_Back_Samples(int64_t sample, int handle);
int Sound_Set_Loop_Back_Time(int ms, int handle);
int Sound_Set_Loop_End_Samples(int64_t sample, int handle);
int Sound_Set_Loop_End_Time(int ms, int handle);
int64_t Sound_Get_Loop_Back_Samples(int handle);
int64_t Sound_Get_Loop_End_Samples(int handle);

// The names the sound manager calls: the loop-back point in ms or samples,
// and (despite its name) the point where playback jumps back.
int Sound_Set_Loop_Point_Time(int ms, int handle);
int Sound_Set_Loop_Point_Samples(int64_t sample, int handle);
int Sound_Set_Loop_Start_Samples(int64_t sample, int handle);

// A stream of samples pushed by the game thread (a movie's sound track).
// Gives a handle that Sound_Play, volume, pan and delete accept.
int Sound_Stream_Create(int rate, int channels);
// Queues interleaved float samples; gives the frames taken (the stream keeps
// about two seconds; more is refused until played).
int Sound_Stream_Push(int handle, const float* samples, int frames);
int Sound_Stream_Queued_Frames(int handle);
