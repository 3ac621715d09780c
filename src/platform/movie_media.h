// The packets of a movie file, read once when it opens: the picture track
// and the first sound track, kept in memory in the order of the file, with
// the times of the frames and where decoding must begin for each of them.
// Any container and codec libavformat and libavcodec read; the file comes
// from memory, never from a path the libraries open themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct AVPacket;
struct AVCodecParameters;

struct Movie_Track {
  AVCodecParameters* codec = nullptr; // null: no such track
  int time_base_num = 1, time_base_den = 1;
  std::vector<AVPacket*> packets; // in the file's (decoding) order
  double Seconds(int64_t stamp) const { return double(stamp) * time_base_num / time_base_den; }
};

struct Movie_Media {
  Movie_Track picture;
  Movie_Track sound;
  // Presentation stamps of the frames, ascending (the picture track's time
  // base); the first is the movie's time 0, for the sound track too. Packets
  // the container marks to be dropped (those before the start of an edit
  // list) are decoded for the frames after them but are no frames.
  std::vector<int64_t> frame_stamps;
  // Microseconds from time 0 of each frame. A track whose frames all lie
  // within a quarter frame of the frame rate's steps (stamps of coarse
  // containers are rounded) has them on the steps: `steady`.
  std::vector<int64_t> frame_times_us;
  bool steady = false;
  // For each frame, the packet decoding starts at to reach it: the last
  // keyframe shown at or before it.
  std::vector<uint32_t> start_packet;
  // Each packet's presentation stamp (its decoding stamp when `counted`), in
  // the packets' order.
  std::vector<int64_t> packet_stamps;
  int width = 0, height = 0;
  int64_t frame_us = 0; // from the frame rate; 30 frames a second when there is none
  int frame_count = 0;  // the frames the track's time span holds at that rate
  double origin_seconds = 0;
  // The container gives decoding stamps only (AVI), or none (a raw stream,
  // whose stamps are guessed): the frames are the packets that hold a
  // picture, in the order of their decoding stamps, and the pictures the
  // decoder gives (in presentation order) are counted from the keyframe a
  // decode starts at.
  bool counted = false;

  Movie_Media() = default;
  Movie_Media(const Movie_Media&) = delete;
  Movie_Media& operator=(const Movie_Media&) = delete;
  ~Movie_Media();
  // The frame whose presentation stamp is the last at or before `stamp`
  // (0 before the first).
  int Frame_Of_Stamp(int64_t stamp) const;
};

// Reads the movie held in `bytes` (only during the call). False when it is
// no movie the libraries read, has no picture track, or its frames are
// more than 4,096 pixels a side.
bool Movie_Media_Open(const void* bytes, std::size_t size, Movie_Media& media);
