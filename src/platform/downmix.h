// Folding a sound track of more than two channels into stereo, the one rule
// for every decoder and for movie sound tracks: each front speaker to its
// side; the centre and the back centre at -3 dB into both sides; the side and
// back speakers at -3 dB into their side; the low-frequency channel left out;
// the gains then scaled down together so that no side's gains add up to more
// than 1, so a track at full scale on every channel cannot clip.
#pragma once

#include <cstdint>

// Where a decoded channel's speaker stands.
enum class Speaker : uint8_t {
  Front_Left,
  Front_Right,
  Front_Centre,
  Low_Frequency,
  Back_Left,
  Back_Right,
  Back_Centre,
  Side_Left,
  Side_Right,
  Unknown, // heard at -3 dB on both sides
};

// The channel order of a format family: Vorbis and Opus follow one order
// (the centre between the front pair), WAV, FLAC (native or in Ogg) and the
// FFmpeg default layouts the other (front left, front right, centre, LFE, ...).
enum class Channel_Order : uint8_t { Vorbis, Wave };

// The speakers of the channels of a file with `channels` (3 to 8 have
// defined layouts; others give Unknown past the front pair).
void Speaker_Layout(Channel_Order order, int channels, Speaker* out);

// The gains of each channel into the left and the right side (`left` and
// `right` hold `channels` values each, at most 64).
void Downmix_Gains(const Speaker* layout, int channels, float* left, float* right);

// Mixes `frames` interleaved frames of `channels` floats, channel c standing
// at layout[c], into `frames` interleaved stereo frames at `out`.
void Downmix_To_Stereo(const float* in, int frames, const Speaker* layout, int channels, float* out);
