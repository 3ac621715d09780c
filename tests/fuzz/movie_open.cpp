// Movies from untrusted bytes: the container, both tracks' headers and
// packets, playing, seeking and closing.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_seeds.h"
#include "platform/graph.h"
#include "platform/movie.h"
#include "support/movie_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
  Movie_Fixture small;
  small.width = 16, small.height = 16;
  small.frame_count = 6;
  small.keyframe_every = 3;
  small.sound_rate = 8000;
  small.sound_channels = 1;
  std::vector<uint8_t> with_sound = Make_Movie_Bytes(small);
  small.sound_channels = 0;
  std::vector<uint8_t> silent = Make_Movie_Bytes(small);
  return {std::string(with_sound.begin(), with_sound.end()), std::string(silent.begin(), silent.end())};
}
