#include "platform/movie_picture.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "platform/graph_internal.h"

namespace {

constexpr int Movie_Max_Side = 4096;

// The frame a decoded picture belongs to, by its presentation stamp; a
// picture without one, or of a track whose pictures are counted, follows
// the one before it.
int Frame_Of(const Movie_Media& m, const AVFrame* f, int previous) {
  int64_t stamp = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
  if (stamp == AV_NOPTS_VALUE || m.counted) return std::min(previous + 1, int(m.frame_stamps.size()) - 1);
  return m.Frame_Of_Stamp(stamp);
}

// An enumerated field of a decoded frame as the number it holds: a damaged
// stream may leave a value no enumerator names.
template <typename T> int Raw_Value(const T& field) {
  static_assert(sizeof(T) == sizeof(int));
  int v = 0;
  std::memcpy(&v, &field, sizeof v);
  return v;
}

int Colour_Matrix(int space) {
  switch (space) {
  case AVCOL_SPC_BT709: return SWS_CS_ITU709;
  case AVCOL_SPC_FCC: return SWS_CS_FCC;
  case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
  case AVCOL_SPC_BT2020_NCL:
  case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
  default: return SWS_CS_ITU601;
  }
}

// A decoded picture into the graph as opaque RGB, scaled to the graph's size
// when the track changed its frame size on the way.
bool Convert(Movie_Picture& p, const AVFrame* f, int graph) {
  Graph_Entry* g = Find_Graph(graph);
  if (!g || f->width < 1 || f->height < 1 || f->width > Movie_Max_Side || f->height > Movie_Max_Side)
    return false;
  const auto format = AVPixelFormat(f->format);
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  if (!d) return false;
  SwsContext* before = p.scaler;
  p.scaler = sws_getCachedContext(p.scaler, f->width, f->height, format, g->width, g->height, AV_PIX_FMT_BGRA,
                                  SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!p.scaler) return false;
  if (p.scaler != before) p.scaler_colours = -1;
  const bool yuv = !(d->flags & AV_PIX_FMT_FLAG_RGB) && d->nb_components >= 3;
  if (yuv) {
    const bool full = Raw_Value(f->color_range) == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ||
                      format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P;
    const int matrix = Colour_Matrix(Raw_Value(f->colorspace));
    const int colours = matrix * 2 + (full ? 1 : 0);
    if (colours != p.scaler_colours) {
      sws_setColorspaceDetails(p.scaler, sws_getCoefficients(matrix), full ? 1 : 0,
                               sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
      p.scaler_colours = colours;
    }
  }
  // The scaler's vector code writes up to 48 bytes past the end of a row:
  // it converts into rows of whole 64-byte lines with one line to spare,
  // and a spare line after the last row, starting on a 64-byte line.
  const int pitch = (g->width + 15) / 16 * 16 + 16;
  const size_t needed = size_t(pitch) * size_t(g->height + 1) + 16;
  if (p.converted.size() < needed) p.converted.assign(needed, 0);
  uint32_t* first = p.converted.data();
  first += (16 - (reinterpret_cast<uintptr_t>(first) / 4) % 16) % 16;
  uint8_t* out[4] = {reinterpret_cast<uint8_t*>(first), nullptr, nullptr, nullptr};
  const int out_stride[4] = {pitch * 4, 0, 0, 0};
  if (sws_scale(p.scaler, f->data, f->linesize, 0, f->height, out, out_stride) <= 0) return false;
  const bool forced_opaque = d->flags & AV_PIX_FMT_FLAG_ALPHA;
  for (int y = 0; y < g->height; ++y) {
    uint32_t* row = g->Row(y);
    const uint32_t* from = first + size_t(y) * size_t(pitch);
    if (forced_opaque)
      for (int x = 0; x < g->width; ++x) row[x] = from[x] | 0xFF000000u;
    else
      std::memcpy(row, from, size_t(g->width) * 4);
  }
  return true;
}

} // namespace

Movie_Picture::~Movie_Picture() {
  av_frame_free(&ahead);
  sws_freeContext(scaler);
  avcodec_free_context(&decoder);
}

bool Movie_Picture::Open(const Movie_Media& m) {
  const AVCodec* codec = avcodec_find_decoder(m.picture.codec->codec_id);
  if (!codec) return false;
  decoder = avcodec_alloc_context3(codec);
  ahead = av_frame_alloc();
  if (!decoder || !ahead || avcodec_parameters_to_context(decoder, m.picture.codec) < 0) return false;
  decoder->pkt_timebase = AVRational{m.picture.time_base_num, m.picture.time_base_den};
  decoder->max_pixels = int64_t(Movie_Max_Side) * Movie_Max_Side;
  decoder->thread_count = 1;
  decoder->flags |= AV_CODEC_FLAG_BITEXACT;
  return avcodec_open2(decoder, codec, nullptr) >= 0;
}

bool Movie_Picture::Show(const Movie_Media& m, int target, int graph) {
  target = std::clamp(target, 0, int(m.frame_stamps.size()) - 1);
  if (target == shown_frame) return false;
  // Back behind the frames decoded, or a keyframe past them that the decoder
  // has not been given yet: start again at the keyframe.
  const uint32_t start = m.start_packet[size_t(target)];
  const int key_frame = m.Frame_Of_Stamp(m.packet_stamps[start]);
  const bool behind = target < last_frame;
  const bool key_nearer = start > next_packet && key_frame > std::max(last_frame, ahead_frame);
  if (behind || key_nearer) {
    avcodec_flush_buffers(decoder);
    av_frame_unref(ahead);
    ahead_frame = -1;
    // Counted pictures begin at the keyframe's frame.
    last_frame = m.counted ? key_frame - 1 : -1;
    next_packet = start;
    drained = false;
  }
  AVFrame* best = av_frame_alloc();
  if (!best) return false;
  bool have = false;
  const std::vector<AVPacket*>& packets = m.picture.packets;
  // Calls that gave neither a picture nor took a packet, in a row: a decoder
  // that stalls on a damaged file is left there.
  int stalled = 0;
  while (stalled < 64) {
    if (ahead_frame >= 0) {
      if (ahead_frame > target) break;
      av_frame_unref(best);
      av_frame_move_ref(best, ahead);
      have = true;
      last_frame = ahead_frame;
      ahead_frame = -1;
      if (last_frame == target) break;
      continue;
    }
    const int got = avcodec_receive_frame(decoder, ahead);
    if (got == 0) {
      stalled = 0;
      ahead_frame = Frame_Of(m, ahead, last_frame);
      // A picture from before the last one taken (a damaged order) is dropped.
      if (ahead_frame < last_frame) {
        av_frame_unref(ahead);
        ahead_frame = -1;
      }
      continue;
    }
    if (got == AVERROR_EOF) break;
    // The decoder wants more, or refused a damaged picture: the next packet.
    while (next_packet < packets.size() && packets[next_packet]->size <= 0) ++next_packet;
    if (next_packet < packets.size()) {
      if (avcodec_send_packet(decoder, packets[next_packet]) == AVERROR(EAGAIN)) {
        ++stalled;
        continue;
      }
      ++next_packet;
      stalled = 0;
    } else if (!drained) {
      avcodec_send_packet(decoder, nullptr);
      drained = true;
    } else {
      break;
    }
  }
  const bool shown = have && Convert(*this, best, graph);
  av_frame_free(&best);
  shown_frame = target;
  return shown;
}

bool Movie_Picture::Show_First(const Movie_Media& m, int graph) {
  if (Show(m, 0, graph)) return true;
  return ahead_frame >= 0 && Convert(*this, ahead, graph);
}
