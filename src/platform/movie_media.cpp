#include "platform/movie_media.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace {

// The largest frame side: a file claiming more is refused before its
// decoder allocates a frame.
constexpr int Movie_Max_Side = 4096;
// Packets kept of a track at most (hours of a movie); a file of more is
// read that far.
constexpr size_t Max_Packets = 2000000;
// Frame rates outside 0.1 to 1,000 a second are held at those bounds.
constexpr int64_t Shortest_Frame_Us = 1000, Longest_Frame_Us = 10000000;
constexpr int64_t Default_Frame_Us = 33333;
// Read calls of the container that may give nothing in a row before the file
// counts as ended.
constexpr int Max_Empty_Reads = 1000;

// The file as the container reader sees it: the caller's bytes.
struct Memory_Input {
  const uint8_t* bytes = nullptr;
  int64_t size = 0, position = 0;
};

int Read_Memory(void* opaque, uint8_t* buffer, int wanted) {
  auto* in = static_cast<Memory_Input*>(opaque);
  const int64_t left = in->size - in->position;
  if (left <= 0 || wanted <= 0) return AVERROR_EOF;
  const int n = int(std::min<int64_t>(left, wanted));
  std::memcpy(buffer, in->bytes + in->position, size_t(n));
  in->position += n;
  return n;
}

int64_t Seek_Memory(void* opaque, int64_t offset, int whence) {
  auto* in = static_cast<Memory_Input*>(opaque);
  if (whence & AVSEEK_SIZE) return in->size;
  int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
  case SEEK_SET: base = 0; break;
  case SEEK_CUR: base = in->position; break;
  case SEEK_END: base = in->size; break;
  default: return AVERROR(EINVAL);
  }
  if (offset > INT64_MAX - base || offset < -base) return AVERROR(EINVAL);
  const int64_t target = base + offset;
  if (target > in->size) return AVERROR(EINVAL);
  in->position = target;
  return target;
}

// A container that names other files (a playlist, a list of parts, a
// reference to outside media) is refused them: a movie is its own bytes.
int Refuse_Other_Files(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

// Damaged files are the player's to report, once, not the libraries'.
void Quiet_Library_Log() { av_log_set_level(AV_LOG_QUIET); }

// The container reader over the caller's bytes, closed with everything it holds.
struct Container {
  Memory_Input input;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  ~Container() {
    if (format) avformat_close_input(&format);
    if (io) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }
  bool Open(const void* bytes, std::size_t size) {
    input.bytes = static_cast<const uint8_t*>(bytes);
    input.size = int64_t(size);
    constexpr int buffer_size = 32768;
    auto* buffer = static_cast<unsigned char*>(av_malloc(buffer_size));
    if (!buffer) return false;
    io = avio_alloc_context(buffer, buffer_size, 0, &input, Read_Memory, nullptr, Seek_Memory);
    if (!io) {
      av_free(buffer);
      return false;
    }
    format = avformat_alloc_context();
    if (!format) return false;
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_GENPTS;
    format->io_open = Refuse_Other_Files;
    AVDictionary* options = nullptr;
    // No protocol at all: nested readers (which may not use io_open) find
    // no way to a file either.
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    const int opened = avformat_open_input(&format, nullptr, nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return false; // the context is freed by the failed open
    return avformat_find_stream_info(format, nullptr) >= 0;
  }
};

bool Usable_Picture(const AVStream* s) {
  const AVCodecParameters* p = s->codecpar;
  return p->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
         p->width >= 1 && p->height >= 1 && p->width <= Movie_Max_Side && p->height <= Movie_Max_Side &&
         avcodec_find_decoder(p->codec_id);
}

bool Usable_Sound(const AVStream* s) {
  const AVCodecParameters* p = s->codecpar;
  return p->codec_type == AVMEDIA_TYPE_AUDIO && p->sample_rate >= 1000 && p->sample_rate <= 384000 &&
         p->ch_layout.nb_channels >= 1 && p->ch_layout.nb_channels <= 64 && avcodec_find_decoder(p->codec_id);
}

bool Take_Track(const AVStream* s, Movie_Track& track) {
  track.codec = avcodec_parameters_alloc();
  if (!track.codec || avcodec_parameters_copy(track.codec, s->codecpar) < 0) return false;
  track.time_base_num = s->time_base.num > 0 ? s->time_base.num : 1;
  track.time_base_den = s->time_base.den > 0 ? s->time_base.den : 1;
  return true;
}

void Free_Track(Movie_Track& track) {
  for (AVPacket*& p : track.packets) av_packet_free(&p);
  track.packets.clear();
  avcodec_parameters_free(&track.codec);
}

// Microseconds per frame by the track's frame rate.
int64_t Frame_Us(AVFormatContext* format, AVStream* s) {
  AVRational rate = av_guess_frame_rate(format, s, nullptr);
  if (rate.num <= 0 || rate.den <= 0) return Default_Frame_Us;
  const double us = 1e6 * rate.den / rate.num;
  if (!std::isfinite(us)) return Default_Frame_Us;
  return std::clamp<int64_t>(std::llround(std::clamp(us, 1.0, 1e12)), Shortest_Frame_Us, Longest_Frame_Us);
}

// Each picture packet's presentation stamp: its own, else its decoding
// stamp, else one frame after the packet before it. Where the packets carry
// decoding stamps only, those come first.
std::vector<int64_t> Packet_Stamps(const Movie_Track& t, int64_t frame_us, bool decoding_order) {
  const int64_t step =
      std::max<int64_t>(1, std::llround(double(frame_us) * t.time_base_den / (1e6 * t.time_base_num)));
  std::vector<int64_t> stamps;
  stamps.reserve(t.packets.size());
  int64_t previous = 0;
  bool any = false;
  for (const AVPacket* p : t.packets) {
    int64_t s = decoding_order && p->dts != AV_NOPTS_VALUE ? p->dts
                : p->pts != AV_NOPTS_VALUE                 ? p->pts
                                                           : p->dts;
    if (s == AV_NOPTS_VALUE) s = any ? previous + step : 0;
    // Stamps far outside any movie's span (a damaged file) are held within it.
    s = std::clamp<int64_t>(s, -(int64_t(1) << 52), int64_t(1) << 52);
    stamps.push_back(s);
    previous = s;
    any = true;
  }
  return stamps;
}

// The temporal reference of the MPEG-1 or MPEG-2 picture in a packet (its
// place in presentation order within its group of pictures), with whether
// a group header comes before it; -1 when the packet holds no picture.
int Temporal_Reference(const AVPacket* p, bool* group) {
  *group = false;
  const uint8_t* d = p->data;
  for (int i = 0; d && i + 5 < p->size; ++i) {
    if (d[i] != 0 || d[i + 1] != 0 || d[i + 2] != 1) continue;
    if (d[i + 3] == 0xB8) *group = true;
    if (d[i + 3] == 0x00) return d[i + 4] << 2 | d[i + 5] >> 6;
  }
  return -1;
}

// A raw MPEG-1 or MPEG-2 stream in decoding order: each picture takes the
// decoding stamp of its place in presentation order (its group's first
// picture and its temporal reference), so that a keyframe whose group
// shows pictures before it (an open group) is known by its own place. The
// stamps stay when the pictures do not give each place once.
void Place_Mpeg_Pictures(const Movie_Track& t, std::vector<int64_t>& stamps) {
  const size_t n = stamps.size();
  std::vector<int64_t> place(n);
  int64_t group_start = 0;
  for (size_t i = 0; i < n; ++i) {
    bool group = false;
    const int reference = Temporal_Reference(t.packets[i], &group);
    if (reference < 0) return;
    if (group || i == 0) group_start = int64_t(i);
    place[i] = group_start + reference;
  }
  std::vector<bool> taken(n, false);
  for (int64_t p : place) {
    if (p < 0 || p >= int64_t(n) || taken[size_t(p)]) return;
    taken[size_t(p)] = true;
  }
  std::vector<int64_t> slots = stamps;
  std::sort(slots.begin(), slots.end());
  for (size_t i = 0; i < n; ++i) stamps[i] = slots[size_t(place[i])];
}

bool Index_Frames(Movie_Media& m) {
  const Movie_Track& t = m.picture;
  if (t.packets.empty()) return false;
  m.packet_stamps = Packet_Stamps(t, m.frame_us, m.counted);
  const int codec = t.codec->codec_id;
  if (m.counted && (codec == AV_CODEC_ID_MPEG1VIDEO || codec == AV_CODEC_ID_MPEG2VIDEO))
    Place_Mpeg_Pictures(t, m.packet_stamps);
  const std::vector<int64_t>& stamps = m.packet_stamps;
  m.frame_stamps.clear();
  for (size_t i = 0; i < t.packets.size(); ++i) {
    const AVPacket* p = t.packets[i];
    if (!(p->flags & AV_PKT_FLAG_DISCARD) && !(m.counted && p->size <= 0))
      m.frame_stamps.push_back(stamps[i]);
  }
  // A track that is all dropped packets keeps them as its frames.
  if (m.frame_stamps.empty()) m.frame_stamps = stamps;
  std::sort(m.frame_stamps.begin(), m.frame_stamps.end());
  const int64_t first = m.frame_stamps.front();
  m.origin_seconds = t.Seconds(first);
  m.frame_times_us.resize(m.frame_stamps.size());
  for (size_t i = 0; i < m.frame_stamps.size(); ++i)
    m.frame_times_us[i] = std::llround(t.Seconds(m.frame_stamps[i] - first) * 1e6);
  m.steady = true;
  for (int64_t& t : m.frame_times_us)
    m.steady =
        m.steady && std::llabs(t - std::llround(double(t) / m.frame_us) * m.frame_us) <= m.frame_us / 4;
  if (m.steady)
    for (int64_t& t : m.frame_times_us) t = std::llround(double(t) / m.frame_us) * m.frame_us;
  // The frames the span holds at the frame rate; at least one per packet.
  const double span = double(m.frame_times_us.back()) / double(m.frame_us);
  const double held = std::min(std::floor(span + 0.5) + 1.0, double(Max_Packets));
  m.frame_count = std::max(int(m.frame_stamps.size()), int(held));
  // Keyframes by their presentation stamp, each with its packet.
  std::vector<std::pair<int64_t, uint32_t>> keys;
  for (size_t i = 0; i < t.packets.size(); ++i)
    if (t.packets[i]->flags & AV_PKT_FLAG_KEY) keys.emplace_back(stamps[i], uint32_t(i));
  std::sort(keys.begin(), keys.end());
  m.start_packet.resize(m.frame_stamps.size());
  for (size_t f = 0; f < m.frame_stamps.size(); ++f) {
    auto after = std::upper_bound(keys.begin(), keys.end(),
                                  std::pair<int64_t, uint32_t>(m.frame_stamps[f], UINT32_MAX));
    m.start_packet[f] = after == keys.begin() ? 0 : std::prev(after)->second;
  }
  return true;
}

} // namespace

Movie_Media::~Movie_Media() {
  Free_Track(picture);
  Free_Track(sound);
}

int Movie_Media::Frame_Of_Stamp(int64_t stamp) const {
  auto after = std::upper_bound(frame_stamps.begin(), frame_stamps.end(), stamp);
  return after == frame_stamps.begin() ? 0 : int(after - frame_stamps.begin()) - 1;
}

bool Movie_Media_Open(const void* bytes, std::size_t size, Movie_Media& m) {
  if (!bytes || size == 0 || size > std::size_t(INT64_MAX / 2)) return false;
  Quiet_Library_Log();
  Container c;
  if (!c.Open(bytes, size)) return false;
  AVFormatContext* f = c.format;
  int picture = av_find_best_stream(f, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0), sound = -1;
  if (picture < 0 || !Usable_Picture(f->streams[picture])) {
    picture = -1;
    for (unsigned i = 0; i < f->nb_streams && picture < 0; ++i)
      if (Usable_Picture(f->streams[i])) picture = int(i);
  }
  if (picture < 0) return false;
  const int best = av_find_best_stream(f, AVMEDIA_TYPE_AUDIO, -1, picture, nullptr, 0);
  if (best >= 0 && Usable_Sound(f->streams[best])) sound = best;
  for (unsigned i = 0; i < f->nb_streams; ++i)
    if (int(i) != picture && int(i) != sound) f->streams[i]->discard = AVDISCARD_ALL;
  AVStream* ps = f->streams[picture];
  if (!Take_Track(ps, m.picture)) return false;
  if (sound >= 0 && !Take_Track(f->streams[sound], m.sound)) avcodec_parameters_free(&m.sound.codec);
  m.width = ps->codecpar->width;
  m.height = ps->codecpar->height;
  m.frame_us = Frame_Us(f, ps);
  // AVI keeps decoding stamps only: the libraries work the presentation
  // stamps out from them for the MPEG codecs, not for H.264 and H.265, whose
  // order only the decoder knows. A raw stream has no stamps at all (nor a
  // start time), only guessed ones.
  const AVCodecID codec = ps->codecpar->codec_id;
  m.counted = (std::strcmp(f->iformat->name, "avi") == 0 &&
               (codec == AV_CODEC_ID_H264 || codec == AV_CODEC_ID_HEVC)) ||
              ps->start_time == AV_NOPTS_VALUE;

  AVPacket* packet = av_packet_alloc();
  if (!packet) return false;
  int empty_reads = 0;
  while (m.picture.packets.size() < Max_Packets && m.sound.packets.size() < Max_Packets) {
    const int r = av_read_frame(f, packet);
    if (r == AVERROR(EAGAIN) && ++empty_reads < Max_Empty_Reads) continue;
    if (r < 0) break;
    empty_reads = 0;
    Movie_Track* track = packet->stream_index == picture                  ? &m.picture
                         : packet->stream_index == sound && m.sound.codec ? &m.sound
                                                                          : nullptr;
    if (!track) {
      av_packet_unref(packet);
      continue;
    }
    AVPacket* kept = av_packet_alloc();
    if (!kept) break;
    av_packet_move_ref(kept, packet);
    track->packets.push_back(kept);
  }
  av_packet_free(&packet);
  if (m.sound.codec && m.sound.packets.empty()) avcodec_parameters_free(&m.sound.codec);
  return Index_Frames(m);
}
