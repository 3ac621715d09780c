// Movies from untrusted bytes: the container, both tracks' headers and
// packets, playing, seeking, a speed change (the sound stretched) and
// closing, in every container and codec the writer makes.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_seeds.h"
#include "platform/graph.h"
#include "platform/movie.h"
#include "platform/sound.h"
#include "support/movie_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool sound = [] {
    Sound_Config config;
    config.offline = true;
    return Sound_Init(config) == 0;
  }();
  (void)sound;
  int graph = Movie_Graph_Open(data, size);
  if (graph == -1) return 0;
  Movie_Graph_Play(graph, 1, 0);
  for (int i = 0; i < 4; ++i) Movie_Advance_All(40000);
  Movie_Graph_Seek(graph, Movie_Graph_Tell(graph) / 2);
  Movie_Graph_Set_Speed(graph, 3.0);
  Movie_Advance_All(100000);
  Movie_Graph_Seek(graph, 0);
  Graph_Delete(graph);
  Movie_Advance_All(0);
  return 0;
}

std::vector<std::string> Fuzz_Seeds() {
  std::vector<std::string> seeds;
  for (Movie_Format format : All_Movie_Formats)
    for (int channels : {1, 0}) {
      Movie_Fixture small;
      small.format = format;
      small.width = 16, small.height = 16;
      small.frame_count = 6;
      small.keyframe_every = 3;
      small.sound_rate = format == Movie_Format::Ogg_Theora ? 8000 : 22050;
      small.sound_channels = channels;
      std::vector<uint8_t> bytes = Make_Movie_Bytes(small);
      if (!bytes.empty()) seeds.emplace_back(bytes.begin(), bytes.end());
    }
  // Decoding order only (AVI), no stamps (a raw stream with open groups of
  // pictures), and an edit list that drops the first frames.
  for (Movie_Format format : {Movie_Format::Avi_H264, Movie_Format::Mpeg1_Raw, Movie_Format::Avi_Mjpeg}) {
    Movie_Fixture small;
    small.format = format;
    small.width = 16, small.height = 16;
    small.frame_count = 8;
    small.keyframe_every = 3;
    small.b_frames = format == Movie_Format::Avi_Mjpeg ? -1 : 2;
    small.sound_channels = 0;
    std::vector<uint8_t> bytes = Make_Movie_Bytes(small);
    if (!bytes.empty()) seeds.emplace_back(bytes.begin(), bytes.end());
  }
  Movie_Fixture trimmed;
  trimmed.format = Movie_Format::Mp4_H264;
  trimmed.width = 16, trimmed.height = 16;
  trimmed.frame_count = 12;
  trimmed.keyframe_every = 6;
  trimmed.sound_rate = 22050;
  trimmed.sound_channels = 1;
  std::vector<uint8_t> bytes = Trim_Movie_Bytes(Make_Movie_Bytes(trimmed), 0.1);
  if (!bytes.empty()) seeds.emplace_back(bytes.begin(), bytes.end());
  return seeds;
}
