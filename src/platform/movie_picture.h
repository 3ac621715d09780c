// The picture track of a movie decoded into the pixels of a graph: the frame
// asked for is reached by decoding on from the frames decoded last, or from
// the keyframe before it when that is closer or it lies behind. Frames in
// between are decoded, not converted.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/movie_media.h"

struct AVCodecContext;
struct AVFrame;
struct SwsContext;

struct Movie_Picture {
  AVCodecContext* decoder = nullptr;
  SwsContext* scaler = nullptr;
  int scaler_colours = -1;  // the colour matrix and range the scaler was set to
  AVFrame* ahead = nullptr; // decoded past the frame shown, not shown yet
  int ahead_frame = -1;     // its frame, -1 when none is held
  int last_frame = -1;      // the last frame taken from the decoder since it started
  int shown_frame = -1;     // the frame the graph stands at
  uint32_t next_packet = 0; // the next packet the decoder is given
  bool drained = false;     // every packet given, the decoder told so
  // The converted picture before it is copied into the graph: its rows
  // with room after each and after the last, for the scaler writes whole
  // vectors past the end of a row.
  std::vector<uint32_t> converted;

  Movie_Picture() = default;
  Movie_Picture(const Movie_Picture&) = delete;
  Movie_Picture& operator=(const Movie_Picture&) = delete;
  ~Movie_Picture();

  // Opens the decoder. False when the codec cannot be opened.
  bool Open(const Movie_Media& media);
  // Brings the graph to `frame` (held within the frames). False when no
  // picture at or before it could be decoded; the graph keeps what it had.
  bool Show(const Movie_Media& media, int frame, int graph);
  // Converts the first picture decoded after the start into the graph:
  // false when the track gives none at all.
  bool Show_First(const Movie_Media& media, int graph);
};
