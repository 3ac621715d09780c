#include "platform/movie.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "platform/graph.h"
#include "platform/graph_internal.h"
#include "platform/movie_media.h"
#include "platform/movie_picture.h"
#include "platform/movie_sound.h"
#include "platform/sound.h"

namespace {

// Sound that has drifted this far from the picture is started again at the
// picture's time.
constexpr double Sound_Drift_Seconds = 0.2;
// A frame interval longer than this (a stalled game) moves the movie on by
// this much only, so that it goes on where it was instead of jumping.
constexpr int64_t Longest_Step_Us = 250000;
// A frame of a track that is not steady is shown from this long before its
// time, so that a clock moved on by whole frame times of rounded
// microseconds reaches each frame.
constexpr int64_t Frame_Early_Us = 1000;

struct Movie {
  int graph = -1;
  Movie_Media media;
  Movie_Picture picture;
  Movie_Sound sound;
  bool has_sound = false;
  int64_t length_us = 0;
  // Playback.
  bool playing = false;
  double speed = 1.0;
  int volume = 10000;
  int64_t clock_us = 0;
};

std::map<int, std::unique_ptr<Movie>> movies;

// The frame the clock stands at: the last whose time has come.
int Frame_At(const Movie& m, int64_t clock_us) {
  const std::vector<int64_t>& times = m.media.frame_times_us;
  const int64_t early = m.media.steady ? 0 : std::min(Frame_Early_Us, m.media.frame_us / 2);
  auto after = std::upper_bound(times.begin(), times.end(), clock_us + early);
  return after == times.begin() ? 0 : int(after - times.begin()) - 1;
}

void Show_Clock_Frame(Movie& m) { m.picture.Show(m.media, Frame_At(m, m.clock_us), m.graph); }

// The mixer's 0..255 volume for a movie volume: 10000 is full, each step
// below it one hundredth of a decibel quieter, 0 silent.
int Mixer_Volume(int volume) {
  if (volume <= 0) return 0;
  const double gain = std::pow(10.0, (volume - 10000) / 2000.0);
  if (Sound_Get_Volume_Curve() == 1) return int(std::lround(100.0 * gain));
  return int(std::lround(255.0 * std::sqrt(gain)));
}

void Start_Sound(Movie& m) {
  if (m.has_sound) m.sound.Start(m.media, m.clock_us, m.speed, Mixer_Volume(m.volume));
}

// The sound is started again when it has fallen away from the picture (a
// stall, a starved stream) while there is still sound to play.
void Keep_Sound_In_Step(Movie& m) {
  if (m.sound.stream < 0 || m.sound.ended) return;
  const int64_t wanted = int64_t(double(m.clock_us) * m.sound.rate / 1e6);
  if (std::llabs(m.sound.Heard_Frame() - wanted) > int64_t(m.sound.rate * Sound_Drift_Seconds))
    Start_Sound(m);
}

// Stops the movie's sound and forgets it.
std::map<int, std::unique_ptr<Movie>>::iterator Forget(std::map<int, std::unique_ptr<Movie>>::iterator it) {
  it->second->sound.Stop();
  return movies.erase(it);
}

// The movie of a live graph; forgets movies whose graphs were deleted.
Movie* Find_Movie(int graph) {
  auto it = movies.find(graph);
  if (it == movies.end()) return nullptr;
  if (!Find_Graph(graph)) {
    Forget(it);
    return nullptr;
  }
  return it->second.get();
}

void Forget_Dead_Movies() {
  for (auto it = movies.begin(); it != movies.end();) it = Find_Graph(it->first) ? std::next(it) : Forget(it);
}

} // namespace

int Movie_Graph_Open(const void* bytes, std::size_t size) {
  if (!bytes || size < 16 || size > std::size_t(INT32_MAX)) return -1;
  Forget_Dead_Movies();
  auto m = std::make_unique<Movie>();
  if (!Movie_Media_Open(bytes, size, m->media) || !m->picture.Open(m->media)) return -1;
  m->has_sound = m->sound.Open(m->media);
  m->length_us = int64_t(m->media.frame_count) * m->media.frame_us;
  m->graph = Graph_Make(m->media.width, m->media.height, 1);
  if (m->graph == -1) return -1;
  if (!m->picture.Show_First(m->media, m->graph)) {
    Graph_Delete(m->graph);
    return -1;
  }
  const int graph = m->graph;
  movies[graph] = std::move(m);
  return graph;
}

int Movie_Graph_Play(int graph, int, int) {
  Movie* m = Find_Movie(graph);
  if (!m) return -1;
  if (m->playing) return 0;
  m->playing = true;
  if (m->clock_us < m->length_us) Start_Sound(*m);
  return 0;
}

int Movie_Graph_Pause(int graph, int) {
  Movie* m = Find_Movie(graph);
  if (!m) return -1;
  m->playing = false;
  m->sound.Stop();
  return 0;
}

int Movie_Graph_Seek(int graph, int milliseconds) {
  Movie* m = Find_Movie(graph);
  if (!m) return -1;
  m->clock_us = std::clamp<int64_t>(int64_t(milliseconds) * 1000, 0, m->length_us);
  Show_Clock_Frame(*m);
  if (m->playing) Start_Sound(*m);
  return 0;
}

int Movie_Graph_Tell(int graph) {
  Movie* m = Find_Movie(graph);
  return m ? int(std::min<int64_t>(m->clock_us / 1000, INT32_MAX)) : -1;
}

int Movie_Graph_Get_State(int graph) {
  Movie* m = Find_Movie(graph);
  return m ? (m->playing ? 1 : 0) : -1;
}

int Movie_Graph_Set_Speed(int graph, double rate) {
  Movie* m = Find_Movie(graph);
  if (!m) return -1;
  // No speed (or none that is a number) leaves the speed as it was.
  if (!(rate > 0) || !std::isfinite(rate)) return 0;
  const double speed = std::clamp(rate, 1.0 / 16, 16.0);
  if (speed == m->speed) return 0;
  m->speed = speed;
  // The sound goes on at the new speed from where the picture is.
  if (m->sound.stream > 0) Start_Sound(*m);
  return 0;
}

int Movie_Graph_Set_Volume(int graph, int volume) {
  Movie* m = Find_Movie(graph);
  if (!m) return -1;
  m->volume = std::clamp(volume, 0, 10000);
  if (m->sound.stream > 0) Sound_Set_Volume(Mixer_Volume(m->volume), m->sound.stream);
  return 0;
}

int Movie_Graph_Get_Frame_Count(int graph) {
  Movie* m = Find_Movie(graph);
  return m ? m->media.frame_count : -1;
}

int64_t Movie_Graph_Get_Frame_Time(int graph) {
  Movie* m = Find_Movie(graph);
  return m ? m->media.frame_us : -1;
}

void Movie_Advance_All(int64_t elapsed_us) {
  Forget_Dead_Movies();
  elapsed_us = std::clamp<int64_t>(elapsed_us, 0, Longest_Step_Us);
  for (auto& [graph, movie] : movies) {
    Movie& m = *movie;
    if (!m.playing) continue;
    m.clock_us += int64_t(std::llround(double(elapsed_us) * m.speed));
    if (m.clock_us >= m.length_us) {
      m.clock_us = m.length_us;
      m.playing = false;
      m.sound.Stop();
    }
    Show_Clock_Frame(m);
    if (!m.playing) continue;
    m.sound.Feed(m.media);
    Keep_Sound_In_Step(m);
  }
}

void Movie_Graph_Close(int graph) {
  auto it = movies.find(graph);
  if (it != movies.end()) Forget(it);
}

int Movie_Sound_Handle(int graph) {
  Movie* m = Find_Movie(graph);
  return m ? m->sound.stream : -1;
}
