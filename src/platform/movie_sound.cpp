#include "platform/movie_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "platform/downmix.h"
#include "platform/sound.h"

namespace {

// Sound decoded ahead of what the mixer has played, in seconds.
constexpr double Sound_Lead_Seconds = 0.5;
// Decoding starts this many packets before the one that holds the start, so
// that codecs whose packets overlap give whole samples there.
constexpr uint32_t Lead_In_Packets = 2;
// Samples whose stamp lies within this of where the track was expected to go
// on are taken as following on (stamps of some containers are coarse).
constexpr double Stamp_Slack_Seconds = 0.04;
// The longest gap in a track filled with silence; a longer jump is taken as
// following on.
constexpr double Longest_Gap_Seconds = 10.0;
// Frames of silence made at a time.
constexpr int64_t Silence_Block = 4096;

Speaker Speaker_Of(AVChannel c) {
  switch (c) {
  case AV_CHAN_FRONT_LEFT:
  case AV_CHAN_STEREO_LEFT: return Speaker::Front_Left;
  case AV_CHAN_FRONT_RIGHT:
  case AV_CHAN_STEREO_RIGHT: return Speaker::Front_Right;
  case AV_CHAN_FRONT_CENTER: return Speaker::Front_Centre;
  case AV_CHAN_LOW_FREQUENCY: return Speaker::Low_Frequency;
  case AV_CHAN_BACK_LEFT: return Speaker::Back_Left;
  case AV_CHAN_BACK_RIGHT: return Speaker::Back_Right;
  case AV_CHAN_BACK_CENTER: return Speaker::Back_Centre;
  case AV_CHAN_SIDE_LEFT: return Speaker::Side_Left;
  case AV_CHAN_SIDE_RIGHT: return Speaker::Side_Right;
  default: return Speaker::Unknown;
  }
}

// The speakers of a track's channels; a layout that names none follows the
// libraries' default order.
std::vector<Speaker> Layout_Of(const AVChannelLayout& l) {
  const int n = l.nb_channels;
  std::vector<Speaker> speakers(size_t(n), Speaker::Unknown);
  if (l.order == AV_CHANNEL_ORDER_UNSPEC)
    Speaker_Layout(Channel_Order::Wave, n, speakers.data());
  else
    for (int c = 0; c < n; ++c)
      speakers[size_t(c)] = Speaker_Of(av_channel_layout_channel_from_index(&l, unsigned(c)));
  return speakers;
}

int64_t To_Frame(const Movie_Media& m, const Movie_Track& t, int64_t stamp, int rate) {
  const double seconds = t.Seconds(stamp) - m.origin_seconds;
  return std::llround(std::clamp(seconds, -1e9, 1e9) * rate);
}

void Free_Tempo(Movie_Sound& s) {
  avfilter_graph_free(&s.tempo);
  s.tempo_in = s.tempo_out = nullptr;
}

// Stretches the stream's samples by 1 / speed keeping their pitch: atempo
// filters in a row (each takes 0.5 to 100).
bool Make_Tempo(Movie_Sound& s, double speed) {
  Free_Tempo(s);
  s.tempo = avfilter_graph_alloc();
  if (!s.tempo) return false;
  s.tempo->nb_threads = 1;
  char args[160];
  std::snprintf(args, sizeof args, "sample_rate=%d:sample_fmt=flt:channel_layout=%s:time_base=1/%d", s.rate,
                s.out_channels == 1 ? "mono" : "stereo", s.rate);
  if (avfilter_graph_create_filter(&s.tempo_in, avfilter_get_by_name("abuffer"), "in", args, nullptr,
                                   s.tempo) < 0 ||
      avfilter_graph_create_filter(&s.tempo_out, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                   s.tempo) < 0) {
    Free_Tempo(s);
    return false;
  }
  std::string chain;
  double left = speed;
  while (left < 0.5) {
    chain += "atempo=0.5,";
    left /= 0.5;
  }
  char last[64];
  std::snprintf(last, sizeof last, "atempo=%.6f,aformat=sample_fmts=flt", left);
  chain += last;
  AVFilterInOut* outputs = avfilter_inout_alloc();
  AVFilterInOut* inputs = avfilter_inout_alloc();
  bool ok = outputs && inputs;
  if (ok) {
    outputs->name = av_strdup("in");
    outputs->filter_ctx = s.tempo_in;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = s.tempo_out;
    ok = avfilter_graph_parse_ptr(s.tempo, chain.c_str(), &inputs, &outputs, nullptr) >= 0 &&
         avfilter_graph_config(s.tempo, nullptr) >= 0;
  }
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  if (!ok) Free_Tempo(s);
  return ok;
}

// Takes what the tempo filters give into `pending`.
void Drain_Tempo(Movie_Sound& s) {
  while (av_buffersink_get_frame(s.tempo_out, s.stretched) >= 0) {
    const int n = s.stretched->nb_samples;
    const auto* data = reinterpret_cast<const float*>(s.stretched->data[0]);
    if (s.stretched->format == AV_SAMPLE_FMT_FLT && data && n > 0)
      s.pending.insert(s.pending.end(), data, data + size_t(n) * size_t(s.out_channels));
    av_frame_unref(s.stretched);
  }
}

// Hands `frames` track frames in the stream's channels on: stretched when
// the speed is not 1.
void Give(Movie_Sound& s, const float* samples, int frames) {
  if (frames <= 0) return;
  if (!s.tempo) {
    s.pending.insert(s.pending.end(), samples, samples + size_t(frames) * size_t(s.out_channels));
    return;
  }
  AVFrame* f = av_frame_alloc();
  if (!f) return;
  f->format = AV_SAMPLE_FMT_FLT;
  f->sample_rate = s.rate;
  f->nb_samples = frames;
  av_channel_layout_default(&f->ch_layout, s.out_channels);
  if (av_frame_get_buffer(f, 0) >= 0) {
    std::copy(samples, samples + size_t(frames) * size_t(s.out_channels),
              reinterpret_cast<float*>(f->data[0]));
    if (av_buffersrc_add_frame(s.tempo_in, f) >= 0) Drain_Tempo(s);
  }
  av_frame_free(&f);
}

// Track samples (interleaved floats in the track's channels) that start at
// track frame `at` (or where the last ended, for unknown): cut to follow on
// from where the track was, a gap filled with silence, then mixed to the
// stream's channels and handed on.
void Take_Samples(Movie_Sound& s, const float* samples, int frames, int64_t at, bool at_known) {
  const int64_t slack = s.first_chunk ? 0 : int64_t(s.rate * Stamp_Slack_Seconds);
  int skip = 0;
  if (at_known) {
    const int64_t offset = at - s.next_frame;
    if (offset > slack && offset <= int64_t(s.rate * Longest_Gap_Seconds)) {
      s.silence += offset;
      s.next_frame = at;
    } else if (offset < -slack) {
      skip = int(std::min<int64_t>(-offset, frames));
    }
  }
  const int n = frames - skip;
  if (n <= 0) return;
  s.first_chunk = false;
  // Silence owed before these samples is given first.
  while (s.silence > 0) {
    const int64_t k = std::min(s.silence, Silence_Block);
    s.mixed.assign(size_t(k) * size_t(s.out_channels), 0.0f);
    Give(s, s.mixed.data(), int(k));
    s.silence -= k;
  }
  const float* from = samples + size_t(skip) * size_t(s.channels);
  if (s.channels <= 2) {
    Give(s, from, n);
  } else {
    s.mixed.resize(size_t(n) * 2);
    Downmix_To_Stereo(from, n, s.layout.data(), s.channels, s.mixed.data());
    Give(s, s.mixed.data(), n);
  }
  s.next_frame += n;
}

// Converts a decoded frame to interleaved float at the track's rate and
// takes it.
void Take_Decoded(Movie_Sound& s, const Movie_Media& m) {
  AVFrame* f = s.decoded;
  if (f->nb_samples <= 0 || f->ch_layout.nb_channels != s.channels) return;
  if (s.converter && (f->format != s.converter_format || f->sample_rate != s.converter_rate))
    swr_free(&s.converter);
  if (!s.converter) {
    s.converter_format = f->format;
    s.converter_rate = f->sample_rate;
    AVChannelLayout out{};
    av_channel_layout_copy(&out, &f->ch_layout);
    const int made = swr_alloc_set_opts2(&s.converter, &out, AV_SAMPLE_FMT_FLT, s.rate, &f->ch_layout,
                                         AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&out);
    if (made < 0 || swr_init(s.converter) < 0) {
      swr_free(&s.converter);
      return;
    }
  }
  const int room = swr_get_out_samples(s.converter, f->nb_samples);
  if (room <= 0) return;
  s.chunk.resize(size_t(room) * size_t(s.channels));
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(s.chunk.data())};
  const int n =
      swr_convert(s.converter, out, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
  if (n <= 0) return;
  const int64_t stamp = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
  Take_Samples(s, s.chunk.data(), n, stamp != AV_NOPTS_VALUE ? To_Frame(m, m.sound, stamp, s.rate) : 0,
               stamp != AV_NOPTS_VALUE);
}

// Decodes the next packet into `pending`; at the end of the track the
// decoder and the tempo filters are emptied. False when nothing is left.
bool Decode_More(Movie_Sound& s, const Movie_Media& m) {
  if (s.ended) return false;
  const std::vector<AVPacket*>& packets = m.sound.packets;
  while (s.next_packet < packets.size() && packets[s.next_packet]->size <= 0) ++s.next_packet;
  const bool last = s.next_packet >= packets.size();
  const int sent = avcodec_send_packet(s.decoder, last ? nullptr : packets[s.next_packet]);
  if (sent != AVERROR(EAGAIN)) ++s.next_packet;
  while (avcodec_receive_frame(s.decoder, s.decoded) == 0) {
    Take_Decoded(s, m);
    av_frame_unref(s.decoded);
  }
  if (!last) return true;
  if (s.tempo && av_buffersrc_add_frame(s.tempo_in, nullptr) >= 0) Drain_Tempo(s);
  s.ended = true;
  return false;
}

} // namespace

// The stream is the mixer's: Stop() gives it back before a movie goes.
Movie_Sound::~Movie_Sound() {
  Free_Tempo(*this);
  av_frame_free(&stretched);
  av_frame_free(&decoded);
  swr_free(&converter);
  avcodec_free_context(&decoder);
}

bool Movie_Sound::Open(const Movie_Media& m) {
  if (!m.sound.codec) return false;
  const AVCodec* codec = avcodec_find_decoder(m.sound.codec->codec_id);
  if (!codec) return false;
  decoder = avcodec_alloc_context3(codec);
  decoded = av_frame_alloc();
  stretched = av_frame_alloc();
  if (!decoder || !decoded || !stretched || avcodec_parameters_to_context(decoder, m.sound.codec) < 0)
    return false;
  decoder->pkt_timebase = AVRational{m.sound.time_base_num, m.sound.time_base_den};
  decoder->thread_count = 1;
  decoder->flags |= AV_CODEC_FLAG_BITEXACT;
  if (avcodec_open2(decoder, codec, nullptr) < 0) return false;
  rate = m.sound.codec->sample_rate;
  channels = decoder->ch_layout.nb_channels > 0 ? decoder->ch_layout.nb_channels
                                                : m.sound.codec->ch_layout.nb_channels;
  if (rate < 1000 || rate > 384000 || channels < 1 || channels > 64) return false;
  out_channels = std::min(channels, 2);
  if (channels > 2)
    layout =
        Layout_Of(decoder->ch_layout.nb_channels == channels ? decoder->ch_layout : m.sound.codec->ch_layout);
  // Where each packet begins, held ascending for the search of a start.
  int64_t previous = INT64_MIN, length = 0;
  packet_start.reserve(m.sound.packets.size());
  for (const AVPacket* p : m.sound.packets) {
    const int64_t stamp = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
    int64_t at = stamp != AV_NOPTS_VALUE ? To_Frame(m, m.sound, stamp, rate) : previous;
    if (previous != INT64_MIN) at = std::max(at, previous);
    if (at == INT64_MIN) at = 0;
    packet_start.push_back(at);
    previous = at;
    length = p->duration > 0 ? std::llround(std::min(m.sound.Seconds(p->duration), 1e6) * rate) : 0;
  }
  // The last packet's samples: its duration, else a tenth of a second.
  end_frame = packet_start.empty() ? 0 : packet_start.back() + (length > 0 ? length : rate / 10);
  return true;
}

void Movie_Sound::Stop() {
  if (stream > 0) Sound_Delete(stream);
  stream = -1;
  pending.clear();
  silence = 0;
}

void Movie_Sound::Start(const Movie_Media& m, int64_t time_us, double new_speed, int volume) {
  Stop();
  if (!decoder || packet_start.empty()) return;
  const int64_t target = int64_t(std::floor(double(time_us) * rate / 1e6));
  speed = new_speed;
  if (std::fabs(speed - 1.0) > 1e-9) {
    if (!Make_Tempo(*this, speed)) return;
  } else {
    Free_Tempo(*this);
  }
  // The packet whose samples hold the target, less a few for the lead-in.
  auto after = std::upper_bound(packet_start.begin(), packet_start.end(), target);
  const uint32_t holding = after == packet_start.begin() ? 0 : uint32_t(after - packet_start.begin()) - 1;
  if (target >= end_frame) return;
  avcodec_flush_buffers(decoder);
  swr_free(&converter);
  next_packet = holding > Lead_In_Packets ? holding - Lead_In_Packets : 0;
  start_frame = next_frame = target;
  pushed = 0;
  first_chunk = true;
  ended = false;
  stream = Sound_Stream_Create(rate, out_channels);
  if (stream < 0) return;
  Feed(m);
  if (pushed == 0 && ended) {
    Stop();
    return;
  }
  Sound_Set_Volume(volume, stream);
  Sound_Play(stream, SOUND_PLAY_BACK, 1);
}

void Movie_Sound::Feed(const Movie_Media& m) {
  if (stream < 0) return;
  const int lead = int(rate * Sound_Lead_Seconds);
  for (;;) {
    if (!pending.empty()) {
      const int frames = int(pending.size()) / out_channels;
      const int took = Sound_Stream_Push(stream, pending.data(), frames);
      pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(took) * out_channels);
      pushed += took;
      if (took < frames) return;
    }
    if (Sound_Stream_Queued_Frames(stream) >= lead) return;
    if (!Decode_More(*this, m) && pending.empty()) return;
  }
}

int64_t Movie_Sound::Heard_Frame() const {
  if (stream < 0) return start_frame;
  const int queued = std::max(Sound_Stream_Queued_Frames(stream), 0);
  return start_frame + std::llround(double(pushed - queued) * speed);
}
