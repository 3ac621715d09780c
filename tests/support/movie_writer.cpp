#include "support/movie_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include "support/data_file_writer.h"

namespace {

void Append_Pages(ogg_stream_state& stream, std::vector<uint8_t>& out, bool flush) {
  ogg_page page;
  while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  }
}

// Y'CbCr of BT.601 in video range.
int Luma(int r, int g, int b) { return 16 + ((66 * r + 129 * g + 25 * b + 128) >> 8); }
int Blue_Difference(int r, int g, int b) { return 128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8); }
int Red_Difference(int r, int g, int b) { return 128 + ((112 * r - 94 * g - 18 * b + 128) >> 8); }

// The padded frame's planes; chroma divided by 2 across (`xdec`) and down (`ydec`) or not.
struct Planes {
  int width, height;
  int xdec, ydec;
  std::vector<unsigned char> y, cb, cr;
  int Chroma_Width() const { return width >> xdec; }
  int Chroma_Height() const { return height >> ydec; }
};

void Fill_Planes(const Movie_Fixture& f, int frame, Planes& p) {
  std::fill(p.y.begin(), p.y.end(), 16);
  std::fill(p.cb.begin(), p.cb.end(), 128);
  std::fill(p.cr.begin(), p.cr.end(), 128);
  auto colour = [&](int x, int y) { return f.pixel ? f.pixel(frame, x, y) : Movie_Fixture_Colour(frame); };
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      uint32_t c = colour(x, y);
      int r = int(c >> 16 & 255), g = int(c >> 8 & 255), b = int(c & 255);
      p.y[size_t(y) * p.width + x] = (unsigned char)std::clamp(Luma(r, g, b), 0, 255);
    }
  const int cw = p.Chroma_Width(), sx = 1 << p.xdec, sy = 1 << p.ydec;
  for (int y = 0; y < (f.height + sy - 1) / sy; ++y)
    for (int x = 0; x < (f.width + sx - 1) / sx; ++x) {
      int sum_b = 0, sum_r = 0, n = 0;
      for (int dy = 0; dy < sy; ++dy)
        for (int dx = 0; dx < sx; ++dx) {
          int px = sx * x + dx, py = sy * y + dy;
          if (px >= f.width || py >= f.height) continue;
          uint32_t c = colour(px, py);
          int r = int(c >> 16 & 255), g = int(c >> 8 & 255), b = int(c & 255);
          sum_b += Blue_Difference(r, g, b);
          sum_r += Red_Difference(r, g, b);
          n++;
        }
      p.cb[size_t(y) * cw + x] = (unsigned char)std::clamp(sum_b / n, 0, 255);
      p.cr[size_t(y) * cw + x] = (unsigned char)std::clamp(sum_r / n, 0, 255);
    }
}

} // namespace

uint32_t Movie_Fixture_Colour(int frame) {
  static const uint32_t colours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  return colours[((frame % 4) + 4) % 4];
}

bool Movie_Colour_Near(uint32_t got, uint32_t expected, int tolerance) {
  for (int shift : {16, 8, 0})
    if (std::abs(int(got >> shift & 255) - int(expected >> shift & 255)) > tolerance) return false;
  return true;
}

std::vector<uint8_t> Make_Movie_Bytes(const Movie_Fixture& f) {
  std::vector<uint8_t> out;
  if (f.width < 1 || f.height < 1 || f.frames_per_second < 1 || f.frame_count < 1 ||
      (f.chroma != 420 && f.chroma != 422 && f.chroma != 444))
    return out;
  th_info info;
  th_info_init(&info);
  info.frame_width = unsigned(f.width + 15) & ~15u;
  info.frame_height = unsigned(f.height + 15) & ~15u;
  info.pic_width = unsigned(f.width);
  info.pic_height = unsigned(f.height);
  info.pic_x = info.pic_y = 0;
  info.fps_numerator = unsigned(f.frames_per_second);
  info.fps_denominator = 1;
  info.aspect_numerator = info.aspect_denominator = 1;
  info.colorspace = TH_CS_ITU_REC_470BG;
  info.pixel_fmt = f.chroma == 444 ? TH_PF_444 : f.chroma == 422 ? TH_PF_422 : TH_PF_420;
  info.quality = 63;
  info.target_bitrate = 0;
  info.keyframe_granule_shift = 6;
  th_enc_ctx* encoder = th_encode_alloc(&info);
  th_info_clear(&info);
  if (!encoder) return out;
  ogg_uint32_t keyframes = ogg_uint32_t(std::max(1, f.keyframe_every));
  th_encode_ctl(encoder, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &keyframes, sizeof keyframes);

  const bool sound = f.sound_channels > 0;
  ogg_stream_state video, audio;
  ogg_stream_init(&video, 0x7401);
  ogg_stream_init(&audio, 0x7402);
  vorbis_info sound_info;
  vorbis_comment sound_comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_info_init(&sound_info);
  vorbis_comment_init(&sound_comment);
  bool sound_ready = false;
  if (sound) {
    if (vorbis_encode_init_vbr(&sound_info, f.sound_channels, f.sound_rate, 0.4f) != 0) {
      th_encode_free(encoder);
      vorbis_info_clear(&sound_info);
      vorbis_comment_clear(&sound_comment);
      ogg_stream_clear(&video);
      ogg_stream_clear(&audio);
      return out;
    }
    vorbis_analysis_init(&dsp, &sound_info);
    vorbis_block_init(&dsp, &block);
    sound_ready = true;
  }

  // The identification headers, each on a page of its own, come first; then
  // the other headers.
  th_comment comment;
  th_comment_init(&comment);
  ogg_packet packet;
  bool first = true;
  while (th_encode_flushheader(encoder, &comment, &packet) > 0) {
    ogg_stream_packetin(&video, &packet);
    if (first) Append_Pages(video, out, true);
    first = false;
  }
  th_comment_clear(&comment);
  if (sound_ready) {
    ogg_packet id, comments, books;
    vorbis_analysis_headerout(&dsp, &sound_comment, &id, &comments, &books);
    ogg_stream_packetin(&audio, &id);
    Append_Pages(audio, out, true);
    ogg_stream_packetin(&audio, &comments);
    ogg_stream_packetin(&audio, &books);
  }
  Append_Pages(video, out, true);
  if (sound_ready) Append_Pages(audio, out, true);

  const int padded_w = int(unsigned(f.width + 15) & ~15u), padded_h = int(unsigned(f.height + 15) & ~15u);
  Planes planes{padded_w, padded_h, f.chroma == 444 ? 0 : 1, f.chroma == 420 ? 1 : 0, {}, {}, {}};
  planes.y.resize(size_t(planes.width) * planes.height);
  planes.cb.resize(size_t(planes.Chroma_Width()) * planes.Chroma_Height());
  planes.cr.resize(planes.cb.size());
  int64_t samples_done = 0;
  const double pi = std::acos(-1.0);
  for (int frame = 0; frame < f.frame_count; ++frame) {
    Fill_Planes(f, frame, planes);
    th_ycbcr_buffer buffer;
    const int cw = planes.Chroma_Width(), ch = planes.Chroma_Height();
    buffer[0] = {planes.width, planes.height, planes.width, planes.y.data()};
    buffer[1] = {cw, ch, cw, planes.cb.data()};
    buffer[2] = {cw, ch, cw, planes.cr.data()};
    th_encode_ycbcr_in(encoder, buffer);
    const bool last = frame + 1 == f.frame_count;
    while (th_encode_packetout(encoder, last ? 1 : 0, &packet) > 0) ogg_stream_packetin(&video, &packet);
    Append_Pages(video, out, false);
    if (!sound_ready) continue;
    const int64_t until = int64_t(f.sound_rate) * (frame + 1) / f.frames_per_second;
    const int n = int(until - samples_done);
    float** pcm = vorbis_analysis_buffer(&dsp, n);
    for (int i = 0; i < n; ++i) {
      const int64_t at = samples_done + i;
      const float v = f.sound
                          ? f.sound(at)
                          : f.tone_level * float(std::sin(2.0 * pi * f.tone_hz * double(at) / f.sound_rate));
      for (int c = 0; c < f.sound_channels; ++c) pcm[c][i] = v;
    }
    vorbis_analysis_wrote(&dsp, n);
    samples_done = until;
    if (last) vorbis_analysis_wrote(&dsp, 0);
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) ogg_stream_packetin(&audio, &packet);
    }
    Append_Pages(audio, out, false);
  }
  Append_Pages(video, out, true);
  if (sound_ready) {
    Append_Pages(audio, out, true);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
  }
  vorbis_comment_clear(&sound_comment);
  vorbis_info_clear(&sound_info);
  ogg_stream_clear(&video);
  ogg_stream_clear(&audio);
  th_encode_free(encoder);
  return out;
}

bool Write_Movie_File(const std::string& path, const Movie_Fixture& fixture) {
  std::vector<uint8_t> bytes = Make_Movie_Bytes(fixture);
  return !bytes.empty() && Write_Fixture_File(path, bytes);
}
