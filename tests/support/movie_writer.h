// Writes short movies for tests and the demo game with libavcodec's
// encoders and libavformat's containers: H.264 with AAC in MP4, MPEG-1 and
// MPEG-2 video with MPEG audio layer 2 in a program stream, MPEG-4 part 2
// with MP3 in AVI, WMV2 with WMA in ASF, Theora with Vorbis in Ogg; and
// formats outside the common set that games hold too: Motion JPEG and H.264
// in AVI, a raw MPEG-1 video stream.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class Movie_Format {
  Ogg_Theora,
  Mp4_H264,
  Mpeg1,
  Mpeg2,
  Avi_Mpeg4,
  Asf_Wmv2,
  Avi_Mjpeg,
  Avi_H264,
  Mpeg1_Raw
};

// Every common format, for tables of cases.
inline constexpr Movie_Format All_Movie_Formats[] = {Movie_Format::Ogg_Theora, Movie_Format::Mp4_H264,
                                                     Movie_Format::Mpeg1,      Movie_Format::Mpeg2,
                                                     Movie_Format::Avi_Mpeg4,  Movie_Format::Asf_Wmv2};

// The file name extension games give the format (".ogv", ".mp4", ".mpg",
// ".avi", ".wmv") and a short name for messages.
const char* Movie_Format_Extension(Movie_Format format);
const char* Movie_Format_Name(Movie_Format format);

struct Movie_Fixture {
  Movie_Format format = Movie_Format::Ogg_Theora;
  int width = 64, height = 48;
  int frames_per_second = 30;
  int frame_count = 30;
  int keyframe_every = 8; // frames between keyframes
  int b_frames = -1;      // B-frames in a row at most; -1: the format's own choice
  int chroma = 420;       // chroma layout: 420, 422 or 444 (where the codec has it)
  // The colour (0xRRGGBB) of pixel (x, y) of frame `frame`. Unset: frame n is
  // one solid colour of Movie_Fixture_Colour(n).
  std::function<uint32_t(int frame, int x, int y)> pixel;
  // The sound track: none when `sound_channels` is 0; else `sound` of each
  // sample number, or a sine tone when that is unset, on every channel
  // times its level of `channel_levels` (1 for channels it does not name).
  int sound_channels = 2;
  int sound_rate = 44100;
  double tone_hz = 440.0;
  float tone_level = 0.5f;
  std::function<float(int64_t sample)> sound;
  std::vector<float> channel_levels;
};

// The solid colour of frame n in a fixture without its own pixels: red,
// green, blue, white, repeating.
uint32_t Movie_Fixture_Colour(int frame);

// True when two 0x..RRGGBB colours differ by at most `tolerance` in each
// channel (a decoded frame is close to, not equal to, what was encoded).
bool Movie_Colour_Near(uint32_t got, uint32_t expected, int tolerance = 24);

// The file's bytes; empty when an encoder refuses the settings.
std::vector<uint8_t> Make_Movie_Bytes(const Movie_Fixture& fixture);
// The movie stream-copied into MP4 from `start_seconds` on, as a trimming
// tool copies it: every track from the picture's keyframe at or before the
// start, the stamps moved back by the start, so that the frames before it
// fall below 0 and the container holds an edit list that starts at the start.
// Empty on failure.
std::vector<uint8_t> Trim_Movie_Bytes(const std::vector<uint8_t>& movie, double start_seconds);
// Writes the movie to `path`, creating its folders; false on failure.
bool Write_Movie_File(const std::string& path, const Movie_Fixture& fixture);
