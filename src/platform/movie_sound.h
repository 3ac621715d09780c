// The sound track of a movie played through a pushed stream of the mixer:
// decoded ahead of what the mixer has played, as float at the track's rate
// in one or two channels (more are mixed down to stereo), started at the
// picture's time and kept in step with it. A speed other than 1 stretches
// the sound in time and keeps its pitch.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/downmix.h"
#include "platform/movie_media.h"

struct AVCodecContext;
struct AVFrame;
struct SwrContext;
struct AVFilterGraph;
struct AVFilterContext;

struct Movie_Sound {
  int rate = 0;                      // frames a second, of the track and of the stream
  int channels = 0;                  // of the track
  int out_channels = 0;              // of the stream: 1 or 2
  std::vector<Speaker> layout;       // the track's speakers, for more than two channels
  std::vector<int64_t> packet_start; // each packet's first frame from time 0, ascending
  int64_t end_frame = 0;             // the frame after the track's last

  AVCodecContext* decoder = nullptr;
  SwrContext* converter = nullptr; // from the decoder's samples as they came last
  int converter_format = -1, converter_rate = 0;
  AVFrame* decoded = nullptr;
  AVFilterGraph* tempo = nullptr; // null at speed 1
  AVFilterContext* tempo_in = nullptr;
  AVFilterContext* tempo_out = nullptr;
  AVFrame* stretched = nullptr;

  // While playing.
  int stream = -1;         // the mixer's stream, -1 when stopped
  double speed = 1.0;      // of this run of the stream
  int64_t start_frame = 0; // the track's frame the stream began at
  int64_t next_frame = 0;  // the track's frame expected next from the decoder
  int64_t pushed = 0;      // stream frames pushed since it began
  int64_t silence = 0;     // track frames of silence still to give (a gap in the track)
  uint32_t next_packet = 0;
  bool first_chunk = true;    // the first samples after a start are cut at `start_frame` exactly
  bool ended = false;         // the whole track decoded and given to the stream
  std::vector<float> chunk;   // decoded track samples being handed on
  std::vector<float> mixed;   // the same in the stream's channels
  std::vector<float> pending; // stream samples not yet taken by the stream

  Movie_Sound() = default;
  Movie_Sound(const Movie_Sound&) = delete;
  Movie_Sound& operator=(const Movie_Sound&) = delete;
  ~Movie_Sound();

  // Opens the decoder of the media's sound track. False when it has none
  // that decodes.
  bool Open(const Movie_Media& media);
  // Starts a new stream at `time_us` of the movie, `speed` times as fast,
  // with the mixer volume `volume` (0..255). Nothing when the time is past
  // the track's end or the mixer gives no stream.
  void Start(const Movie_Media& media, int64_t time_us, double speed, int volume);
  void Stop();
  // Tops the stream up to about half a second ahead of the mixer.
  void Feed(const Movie_Media& media);
  // The track's frame the mixer is heard at now.
  int64_t Heard_Frame() const;
};
