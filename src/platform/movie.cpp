#include "platform/movie.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vorbis/codec.h>

#include "platform/graph.h"
#include "platform/graph_internal.h"
#include "platform/sound.h"

namespace {

// Sound decoded ahead of what the mixer has played, in seconds.
constexpr double Sound_Lead_Seconds = 0.5;
// Sound that has drifted this far from the picture is started again at the
// picture's time.
constexpr double Sound_Drift_Seconds = 0.2;
// A frame interval longer than this (a stalled game) moves the movie on by
// this much only, so that it goes on where it was instead of jumping.
constexpr int64_t Longest_Step_Us = 250000;
// The largest coded frame side: a file claiming more is refused before its
// decoder allocates the frame.
constexpr unsigned Movie_Max_Side = 4096;

// One packet of a track, kept from the file.
struct Stored_Packet {
  std::vector<unsigned char> bytes;
  int64_t granule = -1;
  int64_t number = 0;
  bool first = false, last = false;
  int64_t start = 0; // sound: the first sample it gives
  ogg_packet Packet() {
    ogg_packet op{};
    op.packet = bytes.data();
    op.bytes = long(bytes.size());
    op.b_o_s = first ? 1 : 0;
    op.e_o_s = last ? 1 : 0;
    op.granulepos = granule;
    op.packetno = number;
    return op;
  }
};

Stored_Packet Store(const ogg_packet& op) {
  Stored_Packet p;
  p.bytes.assign(op.packet, op.packet + op.bytes);
  p.granule = op.granulepos;
  p.number = op.packetno;
  p.first = op.b_o_s != 0;
  p.last = op.e_o_s != 0;
  return p;
}

struct Movie {
  int graph = -1;
  // Picture track.
  th_info info{};
  th_comment comment{};
  th_setup_info* setup = nullptr;
  th_dec_ctx* decoder = nullptr;
  std::vector<Stored_Packet> frames; // one packet per frame
  std::vector<int> key_before;       // the last keyframe at or before each frame, or -1
  int64_t frame_us = 0;
  int64_t length_us = 0;
  // Sound track.
  bool has_sound = false;
  vorbis_info sound_info{};
  vorbis_comment sound_comment{};
  vorbis_dsp_state dsp{};
  vorbis_block block{};
  bool dsp_ready = false;
  std::vector<Stored_Packet> sound_packets;
  int64_t sound_end = 0; // samples in the track
  int out_channels = 0;
  // Playback.
  bool playing = false;
  double speed = 1.0;
  int volume = 10000;
  int64_t clock_us = 0;
  int next_frame = 0;
  int shown_frame = -1;
  // The sound stream while playing: decoding state and what was pushed.
  int stream = -1;
  size_t next_packet = 0;
  int64_t out_sample = 0;     // sample of the decoder's next output
  int64_t skip_until = 0;     // samples before this are dropped (after a seek)
  int64_t pushed_end = 0;     // sample after the last one pushed
  std::vector<float> pending; // decoded, not yet taken by the stream

  Movie() {
    th_info_init(&info);
    th_comment_init(&comment);
    vorbis_info_init(&sound_info);
    vorbis_comment_init(&sound_comment);
  }
  Movie(const Movie&) = delete;
  Movie& operator=(const Movie&) = delete;
  ~Movie() {
    if (decoder) th_decode_free(decoder);
    th_setup_free(setup);
    th_comment_clear(&comment);
    th_info_clear(&info);
    if (dsp_ready) {
      vorbis_block_clear(&block);
      vorbis_dsp_clear(&dsp);
    }
    vorbis_comment_clear(&sound_comment);
    vorbis_info_clear(&sound_info);
  }
  int Rate() const { return int(sound_info.rate); }
};

std::map<int, std::unique_ptr<Movie>> movies;

bool Is_Theora_Id(const ogg_packet& op) {
  return op.bytes >= 7 && op.packet[0] == 0x80 && std::memcmp(op.packet + 1, "theora", 6) == 0;
}
bool Is_Vorbis_Id(const ogg_packet& op) {
  return op.bytes >= 7 && op.packet[0] == 0x01 && std::memcmp(op.packet + 1, "vorbis", 6) == 0;
}

// Reads the packets of the first Theora and the first Vorbis track of the
// file and their headers. False when there is no usable picture track.
bool Demux(Movie& m, const void* bytes, std::size_t size) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, long(size));
  if (!buffer) {
    ogg_sync_clear(&sync);
    return false;
  }
  std::memcpy(buffer, bytes, size);
  ogg_sync_wrote(&sync, long(size));
  std::map<int, ogg_stream_state> streams;
  std::set<int> ignored;
  int video = 0, sound = 0; // serials
  bool have_video = false, have_sound = false, video_broken = false, sound_broken = false;
  bool video_headers_done = false;
  int sound_headers = 0;
  ogg_page page;
  for (;;) {
    int got = ogg_sync_pageout(&sync, &page);
    if (got == 0) break;
    if (got < 0) continue; // bytes skipped to the next page
    const int serial = ogg_page_serialno(&page);
    if (ignored.count(serial)) continue;
    auto it = streams.find(serial);
    if (it == streams.end()) {
      if (!ogg_page_bos(&page)) continue;
      it = streams.emplace(serial, ogg_stream_state{}).first;
      ogg_stream_init(&it->second, serial);
    }
    if (ogg_stream_pagein(&it->second, &page) != 0) continue;
    ogg_packet op;
    for (;;) {
      int out = ogg_stream_packetout(&it->second, &op);
      if (out == 0) break;
      if (out < 0) continue; // a gap in the track
      if (have_video && serial == video) {
        if (video_broken) continue;
        if (!video_headers_done) {
          int r = th_decode_headerin(&m.info, &m.comment, &m.setup, &op);
          if (r > 0) continue;
          if (r < 0) {
            video_broken = true;
            continue;
          }
          video_headers_done = true;
        }
        m.frames.push_back(Store(op));
      } else if (have_sound && serial == sound) {
        if (sound_broken) continue;
        if (sound_headers < 3) {
          if (vorbis_synthesis_headerin(&m.sound_info, &m.sound_comment, &op) < 0)
            sound_broken = true;
          else
            sound_headers++;
          continue;
        }
        m.sound_packets.push_back(Store(op));
      } else if (op.b_o_s && !have_video && Is_Theora_Id(op)) {
        have_video = true;
        video = serial;
        if (th_decode_headerin(&m.info, &m.comment, &m.setup, &op) <= 0) video_broken = true;
      } else if (op.b_o_s && !have_sound && Is_Vorbis_Id(op)) {
        have_sound = true;
        sound = serial;
        if (vorbis_synthesis_headerin(&m.sound_info, &m.sound_comment, &op) < 0)
          sound_broken = true;
        else
          sound_headers = 1;
      } else {
        ignored.insert(serial);
        break;
      }
    }
  }
  for (auto& [serial, state] : streams) ogg_stream_clear(&state);
  ogg_sync_clear(&sync);
  if (!have_video || video_broken || !video_headers_done || m.frames.empty()) return false;
  m.has_sound = have_sound && !sound_broken && sound_headers == 3 && !m.sound_packets.empty() &&
                m.sound_info.channels >= 1 && m.sound_info.rate >= 1000 && m.sound_info.rate <= 384000;
  return true;
}

// Frame sizes, timing and keyframes; the sound packets' sample positions.
bool Prepare(Movie& m) {
  const th_info& ti = m.info;
  if (ti.pic_width < 1 || ti.pic_height < 1 || ti.frame_width > Movie_Max_Side ||
      ti.frame_height > Movie_Max_Side || ti.pic_x + ti.pic_width > ti.frame_width ||
      ti.pic_y + ti.pic_height > ti.frame_height || ti.pixel_fmt == TH_PF_RSVD)
    return false;
  // A track without a frame rate plays at 30 frames a second; others at
  // 0.1 to 1,000 frames a second.
  if (ti.fps_numerator > 0 && ti.fps_denominator > 0)
    m.frame_us =
        std::clamp<int64_t>(std::llround(1e6 * ti.fps_denominator / ti.fps_numerator), 1000, 10000000);
  else
    m.frame_us = 33333;
  m.length_us = int64_t(m.frames.size()) * m.frame_us;
  m.decoder = th_decode_alloc(&m.info, m.setup);
  if (!m.decoder) return false;
  m.key_before.resize(m.frames.size());
  int key = -1;
  for (size_t i = 0; i < m.frames.size(); ++i) {
    ogg_packet op = m.frames[i].Packet();
    if (th_packet_iskeyframe(&op) == 1) key = int(i);
    m.key_before[i] = key;
  }
  if (!m.has_sound) return true;
  if (vorbis_synthesis_init(&m.dsp, &m.sound_info) != 0) {
    m.has_sound = false;
    return true;
  }
  vorbis_block_init(&m.dsp, &m.block);
  m.dsp_ready = true;
  // Each packet after the first gives a quarter of its block and of the one before.
  int64_t total = 0, last_granule = -1;
  long previous = 0;
  for (Stored_Packet& p : m.sound_packets) {
    ogg_packet op = p.Packet();
    long size = std::max(0L, vorbis_packet_blocksize(&m.sound_info, &op));
    if (previous > 0 && size > 0) total += (previous + size) / 4;
    p.start = total;
    if (size > 0) previous = size;
    if (p.granule >= 0) last_granule = p.granule;
  }
  // `start` above is where each packet's output ends; shift to where it begins.
  for (size_t i = m.sound_packets.size(); i-- > 0;)
    m.sound_packets[i].start = i ? m.sound_packets[i - 1].start : 0;
  m.sound_end = last_granule >= 0 ? std::min(total, last_granule) : total;
  m.out_channels = std::min(2, m.sound_info.channels);
  return true;
}

// The decoder's current picture into the graph, Y'CbCr (ITU-R BT.601, video
// range) to opaque RGB.
void Copy_Picture(Movie& m) {
  Graph_Entry* g = Find_Graph(m.graph);
  if (!g) return;
  th_ycbcr_buffer planes;
  if (th_decode_ycbcr_out(m.decoder, planes) != 0) return;
  const th_info& ti = m.info;
  const int xdec = ti.pixel_fmt == TH_PF_444 ? 0 : 1;
  const int ydec = ti.pixel_fmt == TH_PF_420 ? 1 : 0;
  const int w = std::min<int>(g->width, int(ti.pic_width)), h = std::min<int>(g->height, int(ti.pic_height));
  for (int y = 0; y < h; ++y) {
    const int fy = int(ti.pic_y) + y;
    if (fy >= planes[0].height || (fy >> ydec) >= planes[1].height || (fy >> ydec) >= planes[2].height) break;
    const unsigned char* luma = planes[0].data + std::ptrdiff_t(fy) * planes[0].stride;
    const unsigned char* cb = planes[1].data + std::ptrdiff_t(fy >> ydec) * planes[1].stride;
    const unsigned char* cr = planes[2].data + std::ptrdiff_t(fy >> ydec) * planes[2].stride;
    uint32_t* out = g->Row(y);
    for (int x = 0; x < w; ++x) {
      const int fx = int(ti.pic_x) + x;
      const int c = 298 * (luma[fx] - 16) + 128;
      const int d = cb[fx >> xdec] - 128, e = cr[fx >> xdec] - 128;
      const int r = std::clamp((c + 409 * e) >> 8, 0, 255);
      const int gr = std::clamp((c - 100 * d - 208 * e) >> 8, 0, 255);
      const int b = std::clamp((c + 516 * d) >> 8, 0, 255);
      out[x] = 0xFF000000u | uint32_t(r) << 16 | uint32_t(gr) << 8 | uint32_t(b);
    }
  }
}

// Brings the graph to frame `target`: decodes on from the last frame shown,
// or from the keyframe before the target when that is closer or the target
// lies behind.
void Show_Frame(Movie& m, int target) {
  target = std::clamp(target, 0, int(m.frames.size()) - 1);
  if (target == m.shown_frame) return;
  int from = m.next_frame;
  const int key = m.key_before[size_t(target)];
  if (target < m.next_frame || key > m.next_frame) from = std::max(key, 0);
  bool changed = false;
  for (int i = from; i <= target; ++i) {
    ogg_packet op = m.frames[size_t(i)].Packet();
    if (th_decode_packetin(m.decoder, &op, nullptr) == 0) changed = true;
  }
  m.next_frame = target + 1;
  m.shown_frame = target;
  if (changed) Copy_Picture(m);
}

int Frame_At(const Movie& m, int64_t clock_us) {
  return int(std::min<int64_t>(clock_us / m.frame_us, INT32_MAX));
}

// ---- Sound ----------------------------------------------------------------

// The mixer's 0..255 volume for a movie volume: 10000 is full, each step
// below it one hundredth of a decibel quieter, 0 silent.
int Mixer_Volume(int volume) {
  if (volume <= 0) return 0;
  const double gain = std::pow(10.0, (volume - 10000) / 2000.0);
  if (Sound_Get_Volume_Curve() == 1) return int(std::lround(100.0 * gain));
  return int(std::lround(255.0 * std::sqrt(gain)));
}

void Stop_Sound(Movie& m) {
  if (m.stream > 0) Sound_Delete(m.stream);
  m.stream = -1;
  m.pending.clear();
}

// Decodes the next sound packet into `pending`. False at the end of the track.
bool Decode_Sound_Packet(Movie& m) {
  if (m.next_packet >= m.sound_packets.size() || m.out_sample >= m.sound_end) return false;
  ogg_packet op = m.sound_packets[m.next_packet++].Packet();
  if (vorbis_synthesis(&m.block, &op) == 0) vorbis_synthesis_blockin(&m.dsp, &m.block);
  float** pcm = nullptr;
  int n = 0;
  const int channels = m.sound_info.channels;
  while ((n = vorbis_synthesis_pcmout(&m.dsp, &pcm)) > 0) {
    for (int i = 0; i < n; ++i) {
      const int64_t sample = m.out_sample + i;
      if (sample < m.skip_until) continue;
      if (sample >= m.sound_end) break;
      if (channels == 1) {
        m.pending.push_back(pcm[0][i]);
      } else {
        // More than two channels: the front left and right (Vorbis puts the
        // centre between them from three channels on).
        m.pending.push_back(pcm[0][i]);
        m.pending.push_back(pcm[channels >= 3 ? 2 : 1][i]);
      }
    }
    m.out_sample += n;
    vorbis_synthesis_read(&m.dsp, n);
  }
  return true;
}

// Keeps the stream about Sound_Lead_Seconds ahead of the mixer.
void Feed_Sound(Movie& m) {
  if (m.stream < 0) return;
  const int lead = int(m.Rate() * Sound_Lead_Seconds);
  for (;;) {
    if (!m.pending.empty()) {
      const int frames = int(m.pending.size()) / m.out_channels;
      const int took = Sound_Stream_Push(m.stream, m.pending.data(), frames);
      m.pending.erase(m.pending.begin(), m.pending.begin() + std::ptrdiff_t(took) * m.out_channels);
      m.pushed_end += took;
      if (took < frames) return;
    }
    if (Sound_Stream_Queued_Frames(m.stream) >= lead) return;
    if (!Decode_Sound_Packet(m)) return;
  }
}

// Starts the sound track again at the movie's position.
void Start_Sound(Movie& m) {
  Stop_Sound(m);
  if (!m.has_sound) return;
  const int64_t target = int64_t(std::floor(double(m.clock_us) * m.Rate() / 1e6));
  if (target >= m.sound_end) return;
  m.stream = Sound_Stream_Create(m.Rate(), m.out_channels);
  if (m.stream < 0) return;
  // The packet whose output holds the target; decoding begins one packet
  // earlier, since the first packet after a restart gives no samples.
  auto after = std::upper_bound(m.sound_packets.begin(), m.sound_packets.end(), target,
                                [](int64_t t, const Stored_Packet& p) { return t < p.start; });
  const size_t p = after == m.sound_packets.begin() ? 0 : size_t(after - m.sound_packets.begin()) - 1;
  vorbis_synthesis_restart(&m.dsp);
  m.next_packet = p > 0 ? p - 1 : 0;
  m.out_sample = m.sound_packets[p].start;
  m.skip_until = target;
  m.pushed_end = target;
  Feed_Sound(m);
  Sound_Set_Volume(Mixer_Volume(m.volume), m.stream);
  Sound_Set_Frequency(int(std::lround(m.Rate() * m.speed)), m.stream);
  Sound_Play(m.stream, SOUND_PLAY_BACK, 1);
}

// The sound is started again when it has fallen away from the picture (a
// stall, a starved stream) while there is still sound to play.
void Keep_Sound_In_Step(Movie& m) {
  if (m.stream < 0) return;
  const int queued = Sound_Stream_Queued_Frames(m.stream);
  const int64_t heard = m.pushed_end - std::max(queued, 0);
  const int64_t wanted = int64_t(double(m.clock_us) * m.Rate() / 1e6);
  const bool more = m.out_sample < m.sound_end && m.next_packet < m.sound_packets.size();
  if (more && std::llabs(heard - wanted) > int64_t(m.Rate() * Sound_Drift_Seconds)) Start_Sound(m);
}

// The movie of a live graph; forgets movies whose graphs were deleted.
Movie* Find_Movie(int graph) {
  auto it = movies.find(graph);
  if (it == movies.end()) return nullptr;
  if (!Find_Graph(graph)) {
    Stop_Sound(*it->second);
    movies.erase(it);
    return nullptr;
  }
  return it->second.get();
}

void Forget_Dead_Movies() {
  for (auto it = movies.begin(); it != movies.end();) {
    if (Find_Graph(it->first)) {
      ++it;
      continue;
    }
    Stop_Sound(*it->second);
    it = movies.erase(it);
  }
}

} // namespace

int Movie_Graph_Open(const void* bytes, std::size_t size) {
  if (!bytes || size < 27 || size > std::size_t(INT32_MAX)) return -1;
  Forget_Dead_Movies();
  auto m = std::make_unique<Movie>();
  if (!Demux(*m, bytes, size) || !Prepare(*m)) return -1;
  m->graph = Graph_Make(int(m->info.pic_width), int(m->info.pic_height), 1);
  if (m->graph == -1) return -1;
  Show_Frame(*m, 0);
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
  Stop_Sound(*m);
  return 0;
}

int Movie_Graph_Seek(int graph, int milliseconds) {
  Movie* m = Find_Movie(graph);
  if (!m) return -1;
  m->clock_us = std::clamp<int64_t>(int64_t(milliseconds) * 1000, 0, m->length_us);
  Show_Frame(*m, Frame_At(*m, m->clock_us));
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
  m->speed = std::clamp(rate, 1.0 / 16, 16.0);
  if (m->stream > 0) Sound_Set_Frequency(int(std::lround(m->Rate() * m->speed)), m->stream);
  return 0;
}

int Movie_Graph_Set_Volume(int graph, int volume) {
  Movie* m = Find_Movie(graph);
  if (!m) return -1;
  m->volume = std::clamp(volume, 0, 10000);
  if (m->stream > 0) Sound_Set_Volume(Mixer_Volume(m->volume), m->stream);
  return 0;
}

int Movie_Graph_Get_Frame_Count(int graph) {
  Movie* m = Find_Movie(graph);
  return m ? int(m->frames.size()) : -1;
}

int64_t Movie_Graph_Get_Frame_Time(int graph) {
  Movie* m = Find_Movie(graph);
  return m ? m->frame_us : -1;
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
      Stop_Sound(m);
    }
    Show_Frame(m, Frame_At(m, m.clock_us));
    if (!m.playing) continue;
    Feed_Sound(m);
    Keep_Sound_In_Step(m);
  }
}

void Movie_Graph_Close(int graph) {
  auto it = movies.find(graph);
  if (it == movies.end()) return;
  Stop_Sound(*it->second);
  movies.erase(it);
}

int Movie_Sound_Handle(int graph) {
  Movie* m = Find_Movie(graph);
  return m ? m->stream : -1;
}
