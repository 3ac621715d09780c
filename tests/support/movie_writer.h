// Writes short Ogg movies for tests and the demo game: a Theora picture
// track (16-pixel padded frames, the picture region at the top left)
// with an optional Vorbis sound track, made with the two codecs' encoders.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Movie_Fixture {
  int width = 64, height = 48;
  int frames_per_second = 30;
  int frame_count = 30;
  int keyframe_every = 8; // frames between forced keyframes
  int chroma = 420;       // chroma layout: 420, 422 or 444
  // The colour (0xRRGGBB) of pixel (x, y) of frame `frame`. Unset: frame n is
  // one solid colour of Movie_Fixture_Colour(n).
  std::function<uint32_t(int frame, int x, int y)> pixel;
  // The sound track: none when `sound_channels` is 0; else `sound` of each
  // sample number, or a sine tone when that is unset.
  int sound_channels = 2;
  int sound_rate = 44100;
  double tone_hz = 440.0;
  float tone_level = 0.5f;
  std::function<float(int64_t sample)> sound;
};

// The solid colour of frame n in a fixture without its own pixels: red,
// green, blue, white, repeating.
uint32_t Movie_Fixture_Colour(int frame);

// True when two 0x..RRGGBB colours differ by at most `tolerance` in each
// channel (a decoded frame is close to, not equal to, what was encoded).
bool Movie_Colour_Near(uint32_t got, uint32_t expected, int tolerance = 24);

// The file's bytes; empty when an encoder refuses the settings.
std::vector<uint8_t> Make_Movie_Bytes(const Movie_Fixture& fixture);
// Writes the movie to `path`, creating its folders; false on failure.
bool Write_Movie_File(const std::string& path, const Movie_Fixture& fixture);
