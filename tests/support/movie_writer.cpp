/*
 * Encodes small synthetic movies with the FFmpeg libraries, wholly in memory, and cuts existing
 * ones without encoding them again. To make a movie, the encoders are opened, the container header
 * is written, pictures and sound are fed in turn, and the encoders are drained before the trailer.
 * A cut reads every packet first, finds the keyframe to start at, then writes the shifted packets
 * as MP4. Both paths write through the same growable buffer and give back an empty vector when a
 * step fails.
 */
#include "support/movie_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "support/data_file_writer.h"

namespace {

struct Format_Codecs {
  const char* container;
  const char* picture;
  const char* sound; // null: the container holds no sound
  const char* extension;
  const char* name;
  int b_frames; // -1: the encoder's own choice
};

// The enum's value is the row number, so the rows must stay in the order of Movie_Format.
const Format_Codecs& Codecs_Of(Movie_Format f) {
  static const Format_Codecs table[] = {
      {"ogg", "libtheora", "libvorbis", ".ogv", "Theora in Ogg", -1},
      {"mp4", "libx264", "aac", ".mp4", "H.264 in MP4", 2},
      {"mpeg", "mpeg1video", "mp2", ".mpg", "MPEG-1", 0},
      {"vob", "mpeg2video", "mp2", ".mpg", "MPEG-2", 2},
      {"avi", "mpeg4", "libmp3lame", ".avi", "MPEG-4 in AVI", 0},
      {"asf", "wmv2", "wmav2", ".wmv", "WMV2 in ASF", 0},
      {"avi", "mjpeg", "libmp3lame", ".avi", "MJPEG in AVI", 0},
      {"avi", "libx264", "libmp3lame", ".avi", "H.264 in AVI", 2},
      {"mpeg1video", "mpeg1video", nullptr, ".m1v", "raw MPEG-1 video", 0},
  };
  return table[size_t(f)];
}

// The file as it is written: a seekable buffer (MP4 goes back to its start).
struct Memory_Output {
  std::vector<uint8_t> bytes;
  int64_t position = 0;
};

int Write_Memory(void* opaque, uint8_t* data, int size) {
  auto* out = static_cast<Memory_Output*>(opaque);
  if (size <= 0) return 0;
  // Writing replaces what lies at the position and grows the buffer only past its end: with 100
  // bytes held and the position at 90, 20 more bytes make it 110 long.
  if (out->bytes.size() < size_t(out->position) + size_t(size))
    out->bytes.resize(size_t(out->position) + size_t(size));
  std::memcpy(out->bytes.data() + out->position, data, size_t(size));
  out->position += size;
  return size;
}

int64_t Seek_Memory(void* opaque, int64_t offset, int whence) {
  auto* out = static_cast<Memory_Output*>(opaque);
  // This request asks for the length and must leave the position where it is.
  if (whence & AVSEEK_SIZE) return int64_t(out->bytes.size());
  const int64_t base = (whence & ~AVSEEK_FORCE) == SEEK_CUR   ? out->position
                       : (whence & ~AVSEEK_FORCE) == SEEK_END ? int64_t(out->bytes.size())
                                                              : 0;
  if (base + offset < 0) return AVERROR(EINVAL);
  // A position past the end is allowed; the next write then grows the buffer and the gap is filled
  // with zeros.
  out->position = base + offset;
  return out->position;
}

// Points `container` at `output` through a new I/O context kept in `io`
// (which its owner frees with its buffer).
bool Write_To_Memory(AVFormatContext* container, AVIOContext*& io, Memory_Output& output) {
  constexpr int buffer_size = 65536;
  // The buffer comes from FFmpeg's own allocator because the I/O context may replace it and frees
  // it that way.
  auto* buffer = static_cast<unsigned char*>(av_malloc(buffer_size));
  if (!buffer) return false;
  // The context keeps the address of `output`, which must therefore stay in place as long as the
  // context is used.
  io = avio_alloc_context(buffer, buffer_size, 1, &output, nullptr, Write_Memory, Seek_Memory);
  if (!io) {
    av_free(buffer);
    return false;
  }
  container->pb = io;
  // The flag tells the library that the I/O context belongs to the caller, so it does not close
  // it.
  container->flags |= AVFMT_FLAG_CUSTOM_IO;
  return true;
}

// Y'CbCr of BT.601 in video range.
int Luma(int r, int g, int b) { return 16 + ((66 * r + 129 * g + 25 * b + 128) >> 8); }
// The three factors add up to 0, so any grey gives 128. Pure blue gives 128 + (28688 >> 8) = 240,
// the top of the range.
int Blue_Difference(int r, int g, int b) { return 128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8); }
int Red_Difference(int r, int g, int b) { return 128 + ((112 * r - 94 * g - 18 * b + 128) >> 8); }

// Frame `frame` of the fixture into the planes of `out` (chroma divided by
// 2 across when `xdec`, down when `ydec`).
void Fill_Picture(const Movie_Fixture& f, int frame, int xdec, int ydec, AVFrame* out) {
  // The fixture's own pixel function wins; without one the whole frame has one colour, chosen by
  // its number.
  auto colour = [&](int x, int y) { return f.pixel ? f.pixel(frame, x, y) : Movie_Fixture_Colour(frame); };
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      uint32_t c = colour(x, y);
      int r = int(c >> 16 & 255), g = int(c >> 8 & 255), b = int(c & 255);
      // Rows are `linesize` bytes apart, which may be more than the width because of padding.
      out->data[0][y * out->linesize[0] + x] = uint8_t(std::clamp(Luma(r, g, b), 0, 255));
    }
  const int sx = 1 << xdec, sy = 1 << ydec;
  // Sizes round up, so an odd edge keeps its chroma: a width of 5 halved across gives 3 columns.
  for (int y = 0; y < (f.height + sy - 1) / sy; ++y)
    for (int x = 0; x < (f.width + sx - 1) / sx; ++x) {
      int sum_b = 0, sum_r = 0, n = 0;
      for (int dy = 0; dy < sy; ++dy)
        for (int dx = 0; dx < sx; ++dx) {
          int px = sx * x + dx, py = sy * y + dy;
          // Blocks at an odd edge reach outside the picture and average only the pixels inside.
          // The first pixel of a block is inside, so `n` is at least 1.
          if (px >= f.width || py >= f.height) continue;
          uint32_t c = colour(px, py);
          int r = int(c >> 16 & 255), g = int(c >> 8 & 255), b = int(c & 255);
          sum_b += Blue_Difference(r, g, b);
          sum_r += Red_Difference(r, g, b);
          n++;
        }
      out->data[1][y * out->linesize[1] + x] = uint8_t(std::clamp(sum_b / n, 0, 255));
      out->data[2][y * out->linesize[2] + x] = uint8_t(std::clamp(sum_r / n, 0, 255));
    }
}

// Sample `i` of channel `c` as a float.
float Sound_Sample(const Movie_Fixture& f, int64_t i, int c) {
  // The tone is computed from the sample's absolute number, so its phase runs on unbroken from one
  // encoder frame to the next.
  static const double pi = std::acos(-1.0);
  const float v =
      f.sound ? f.sound(i) : f.tone_level * float(std::sin(2.0 * pi * f.tone_hz * double(i) / f.sound_rate));
  // Channels without a level of their own play at 1: levels {0.5} on two channels give 0.5 and 1.
  return v * (size_t(c) < f.channel_levels.size() ? f.channel_levels[size_t(c)] : 1.0f);
}

// Samples [from, from + n) into `out` in the encoder's sample format.
void Fill_Sound(const Movie_Fixture& f, int64_t from, int n, AVFrame* out) {
  // Planar formats keep a plane per channel; packed ones interleave the channels in the first
  // plane, where sample 3 of channel 1 in stereo sits at index 3 * 2 + 1 = 7.
  const int channels = f.sound_channels;
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < channels; ++c) {
      // Clamping before scaling keeps a loud sample at full level; without it the 16-bit values
      // would wrap round.
      const float v = std::clamp(Sound_Sample(f, from + i, c), -1.0f, 1.0f);
      switch (out->format) {
      case AV_SAMPLE_FMT_FLTP: reinterpret_cast<float*>(out->data[c])[i] = v; break;
      case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(out->data[0])[i * channels + c] = v; break;
      case AV_SAMPLE_FMT_S16P:
        reinterpret_cast<int16_t*>(out->data[c])[i] = int16_t(std::lround(v * 32767));
        break;
      case AV_SAMPLE_FMT_S16:
        reinterpret_cast<int16_t*>(out->data[0])[i * channels + c] = int16_t(std::lround(v * 32767));
        break;
      case AV_SAMPLE_FMT_S32P:
        // The scaling is done in double because a float cannot hold 2147483647: it would round up
        // to 2147483648, one more than the type takes.
        reinterpret_cast<int32_t*>(out->data[c])[i] = int32_t(std::lround(double(v) * 2147483647.0));
        break;
      default: break;
      }
    }
}

// The list ends with AV_SAMPLE_FMT_NONE; a null list holds no format.
bool Has_Format(const AVSampleFormat* list, AVSampleFormat f) {
  for (; list && *list != AV_SAMPLE_FMT_NONE; ++list)
    if (*list == f) return true;
  return false;
}

// Everything one writing needs, freed at the end.
struct Writer {
  Memory_Output output;
  AVIOContext* io = nullptr;
  AVFormatContext* container = nullptr;
  AVCodecContext* picture = nullptr;
  AVCodecContext* sound = nullptr;
  AVStream* picture_stream = nullptr;
  AVStream* sound_stream = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  // Also cleans up after a setup that stopped halfway, since what was not made is still null. The
  // streams belong to the container and go with it.
  ~Writer() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&picture);
    avcodec_free_context(&sound);
    if (container) avformat_free_context(container);
    if (io) {
      // The buffer is reached through the context, as the library may have exchanged the one first
      // given.
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }
  // Sends a frame (null: the end) to an encoder and writes what it gives.
  bool Encode(AVCodecContext* encoder, AVStream* stream, const AVFrame* f) {
    if (avcodec_send_frame(encoder, f) < 0) return false;
    // One frame may give no packet or several, as encoders hold frames back. Running out of
    // packets is success, whether more input is wanted or the encoder is drained.
    for (;;) {
      const int r = avcodec_receive_packet(encoder, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      // The container may choose its own time base when the header is written: frame 3 at 1/25
      // becomes 1536 at 1/12800.
      av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // The call takes over the packet's data and leaves it blank, ready for the next round.
      if (av_interleaved_write_frame(container, packet) < 0) return false;
    }
  }
};

// Fails when the FFmpeg in use lacks the encoder or the encoder does not list the chroma layout
// asked for. The container must already exist, since its flags shape the encoder's settings.
bool Open_Picture(Writer& w, const Movie_Fixture& f, const Format_Codecs& codecs) {
  const AVCodec* codec = avcodec_find_encoder_by_name(codecs.picture);
  if (!codec) return false;
  const AVPixelFormat format = f.chroma == 444   ? AV_PIX_FMT_YUV444P
                               : f.chroma == 422 ? AV_PIX_FMT_YUV422P
                                                 : AV_PIX_FMT_YUV420P;
  bool known = false;
  for (const AVPixelFormat* p = codec->pix_fmts; p && *p != AV_PIX_FMT_NONE; ++p) known |= *p == format;
  if (!known) return false;
  w.picture = avcodec_alloc_context3(codec);
  if (!w.picture) return false;
  AVCodecContext* c = w.picture;
  c->width = f.width;
  c->height = f.height;
  c->pix_fmt = format;
  // One tick is one frame, so a picture's time stamp is simply its frame number.
  c->time_base = AVRational{1, f.frames_per_second};
  c->framerate = AVRational{f.frames_per_second, 1};
  c->gop_size = std::max(1, f.keyframe_every);
  // The fixture's number of B-frames goes before the table's; with both negative the encoder keeps
  // its default.
  if (f.b_frames >= 0)
    c->max_b_frames = f.b_frames;
  else if (codecs.b_frames >= 0)
    c->max_b_frames = codecs.b_frames;
  // One thread and the bit-exact flag keep the output from varying with the machine's processor
  // count or the library's version strings.
  c->thread_count = 1;
  c->flags |= AV_CODEC_FLAG_BITEXACT;
  // Motion JPEG of video range, as the other codecs are.
  if (codec->id == AV_CODEC_ID_MJPEG) c->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
  // Containers such as MP4 keep the codec's headers once, in the file's own header. The encoder
  // must know this before it is opened.
  if (w.container->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  if (codec->id == AV_CODEC_ID_H264) {
    av_dict_set(&options, "preset", "veryfast", 0);
    av_dict_set(&options, "x264-params", "scenecut=0:threads=1", 0);
  } else {
    // A fixed, fine quantiser; keyframes only where the fixture puts them.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    // The two scales run opposite ways: for Theora 10 is the best quality, while for the others a
    // low quantiser of 2 is the fine one.
    c->global_quality = codec->id == AV_CODEC_ID_THEORA ? FF_QP2LAMBDA * 10 : FF_QP2LAMBDA * 2;
    // Transforms in plain C, so that a movie comes out the same on every processor.
    c->dct_algo = FF_DCT_INT;
    c->idct_algo = FF_IDCT_SIMPLE;
    c->b_quant_factor = 1.0f; // B-frames as fine as the others
    c->b_quant_offset = 0.0f;
    if (codec->id != AV_CODEC_ID_THEORA) av_dict_set(&options, "sc_threshold", "1000000000", 0);
  }
  // The result is kept aside so that the options are freed on failure too.
  const int opened = avcodec_open2(c, codec, &options);
  av_dict_free(&options);
  if (opened < 0) return false;
  w.picture_stream = avformat_new_stream(w.container, nullptr);
  // Copied after opening, because only then does the encoder hold its final parameters and
  // headers.
  if (!w.picture_stream || avcodec_parameters_from_context(w.picture_stream->codecpar, c) < 0) return false;
  w.picture_stream->time_base = c->time_base;
  w.picture_stream->avg_frame_rate = c->framerate;
  // A fixed quantiser gives no bit rate: program streams are told a high one
  // to size their buffers by.
  if (w.picture_stream->codecpar->bit_rate <= 0) w.picture_stream->codecpar->bit_rate = 20000000;
  return true;
}

bool Open_Sound(Writer& w, const Movie_Fixture& f, const Format_Codecs& codecs) {
  const AVCodec* codec = avcodec_find_encoder_by_name(codecs.sound);
  if (!codec) return false;
  w.sound = avcodec_alloc_context3(codec);
  if (!w.sound) return false;
  AVCodecContext* c = w.sound;
  AVSampleFormat format = AV_SAMPLE_FMT_NONE;
  // The order is the preference: the first of these that the encoder lists is taken, so float goes
  // before integer. They are also the formats Fill_Sound can write.
  for (AVSampleFormat candidate :
       {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S32P})
    if (format == AV_SAMPLE_FMT_NONE && Has_Format(codec->sample_fmts, candidate)) format = candidate;
  if (format == AV_SAMPLE_FMT_NONE) return false;
  c->sample_fmt = format;
  c->sample_rate = f.sound_rate;
  av_channel_layout_default(&c->ch_layout, f.sound_channels);
  // A layout the encoder names for this many channels, when it names any.
  if (codec->ch_layouts && codec->ch_layouts[0].nb_channels) {
    bool listed = false;
    // The encoder's list ends with a layout of 0 channels. If the default layout is not in it, the
    // first with the same channel count replaces it; if none has that count, the default stays and
    // opening decides.
    for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l)
      listed |= av_channel_layout_compare(l, &c->ch_layout) == 0;
    if (!listed)
      for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l)
        if (l->nb_channels == f.sound_channels) {
          av_channel_layout_uninit(&c->ch_layout);
          av_channel_layout_copy(&c->ch_layout, l);
          break;
        }
  }
  // One tick is one sample, so time stamps count samples.
  c->time_base = AVRational{1, f.sound_rate};
  if (codec->id == AV_CODEC_ID_VORBIS) {
    c->flags |= AV_CODEC_FLAG_QSCALE; // Vorbis by quality, as its tools make it
    c->global_quality = 4 * FF_QP2LAMBDA;
  } else {
    // Mono gets 64000 bits a second; two channels or more get 128000.
    c->bit_rate = 64000 * std::min(f.sound_channels, 2);
  }
  c->thread_count = 1;
  c->flags |= AV_CODEC_FLAG_BITEXACT;
  if (w.container->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(c, codec, nullptr) < 0) return false;
  w.sound_stream = avformat_new_stream(w.container, nullptr);
  if (!w.sound_stream || avcodec_parameters_from_context(w.sound_stream->codecpar, c) < 0) return false;
  w.sound_stream->time_base = c->time_base;
  return true;
}

// The sound up to the end of picture frame `frame`, in the encoder's frame
// size (the last frame padded when the encoder takes no short one).
bool Write_Sound_Until(Writer& w, const Movie_Fixture& f, int64_t until, int64_t& done, bool last) {
  AVCodecContext* c = w.sound;
  // An encoder that takes frames of any size reports 0 here and is fed 1024 samples at a time.
  const int size = c->frame_size > 0 ? c->frame_size : 1024;
  const bool short_last =
      c->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
  // Only whole frames go out before the last call; the rest waits in `done`. At 44100 Hz, 25
  // pictures a second and a size of 1024, the first call reaches for 1764 samples, writes 1024 and
  // leaves 740 to the next.
  while (until - done >= size || (last && until > done)) {
    const int n = int(std::min<int64_t>(size, until - done));
    // The encoder may still hold the previous buffer, so each round lets go of it and gets a new
    // one.
    av_frame_unref(w.frame);
    w.frame->format = c->sample_fmt;
    w.frame->sample_rate = c->sample_rate;
    w.frame->nb_samples = n < size && !short_last ? size : n;
    if (av_channel_layout_copy(&w.frame->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(w.frame, 0) < 0)
      return false;
    // Silence goes in first, so that the padding after the last `n` samples is silent and not
    // leftover memory.
    av_samples_set_silence(w.frame->extended_data, 0, w.frame->nb_samples, c->ch_layout.nb_channels,
                           c->sample_fmt);
    Fill_Sound(f, done, n, w.frame);
    w.frame->pts = done;
    if (!w.Encode(c, w.sound_stream, w.frame)) return false;
    done += n;
  }
  return true;
}

} // namespace

const char* Movie_Format_Extension(Movie_Format format) { return Codecs_Of(format).extension; }
const char* Movie_Format_Name(Movie_Format format) { return Codecs_Of(format).name; }

uint32_t Movie_Fixture_Colour(int frame) {
  static const uint32_t colours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  // The second step brings negative frames into range: -1 gives -1 + 4 = 3, the white one.
  return colours[((frame % 4) + 4) % 4];
}

bool Movie_Colour_Near(uint32_t got, uint32_t expected, int tolerance) {
  // Each channel is compared by itself, and a difference equal to the tolerance still passes.
  for (int shift : {16, 8, 0})
    if (std::abs(int(got >> shift & 255) - int(expected >> shift & 255)) > tolerance) return false;
  return true;
}

std::vector<uint8_t> Make_Movie_Bytes(const Movie_Fixture& f) {
  if (f.width < 1 || f.height < 1 || f.frames_per_second < 1 || f.frame_count < 1 || f.sound_channels < 0 ||
      (f.chroma != 420 && f.chroma != 422 && f.chroma != 444))
    return {};
  const Format_Codecs& codecs = Codecs_Of(f.format);
  // This level holds for the whole process and is not put back afterwards.
  av_log_set_level(AV_LOG_QUIET);
  Writer w;
  if (avformat_alloc_output_context2(&w.container, nullptr, codecs.container, nullptr) < 0) return {};
  w.container->flags |= AVFMT_FLAG_BITEXACT;
  // The sound encoder's lead-in (stamps before 0) does not move the picture.
  w.container->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
  w.packet = av_packet_alloc();
  w.frame = av_frame_alloc();
  if (!w.packet || !w.frame || !Open_Picture(w, f, codecs)) return {};
  // A container without sound gives a silent movie even when the fixture asks for channels; that
  // is no failure.
  if (f.sound_channels > 0 && codecs.sound && !Open_Sound(w, f, codecs)) return {};
  if (!Write_To_Memory(w.container, w.io, w.output)) return {};
  // The header comes after both streams are added, as it describes them, and before the first
  // packet.
  if (avformat_write_header(w.container, nullptr) < 0) return {};

  const int xdec = f.chroma == 444 ? 0 : 1, ydec = f.chroma == 420 ? 1 : 0;
  int64_t samples_done = 0;
  for (int frame = 0; frame < f.frame_count; ++frame) {
    // Picture and sound share this one frame, so its format and size are set anew each time.
    av_frame_unref(w.frame);
    w.frame->format = w.picture->pix_fmt;
    w.frame->width = f.width;
    w.frame->height = f.height;
    if (av_frame_get_buffer(w.frame, 0) < 0) return {};
    Fill_Picture(f, frame, xdec, ydec, w.frame);
    w.frame->pts = frame;
    if (!w.Encode(w.picture, w.picture_stream, w.frame)) return {};
    if (!w.sound) continue;
    // Counting from the start keeps rounding from adding up: 44100 Hz at 24 pictures a second
    // reaches 1837 samples after the first frame and 3675 after the second. Sound follows each
    // picture so that the two stay interleaved.
    const int64_t until = int64_t(f.sound_rate) * (frame + 1) / f.frames_per_second;
    if (!Write_Sound_Until(w, f, until, samples_done, frame + 1 == f.frame_count)) return {};
  }
  // A null frame drains the encoder; without it the pictures held back for B-frames would be
  // missing from the end.
  if (!w.Encode(w.picture, w.picture_stream, nullptr)) return {};
  if (w.sound && !w.Encode(w.sound, w.sound_stream, nullptr)) return {};
  if (av_write_trailer(w.container) < 0) return {};
  // Pushes what is still in the 64 KiB I/O buffer into `output`, which must be complete before it
  // is moved out.
  avio_flush(w.io);
  return std::move(w.output.bytes);
}

namespace {

// A movie held in memory as a container reader reads it.
struct Memory_Input {
  // Borrowed, not owned: the movie must outlive the reading.
  const std::vector<uint8_t>* bytes = nullptr;
  int64_t position = 0;
};

int Read_Memory(void* opaque, uint8_t* buffer, int wanted) {
  auto* in = static_cast<Memory_Input*>(opaque);
  const int64_t left = int64_t(in->bytes->size()) - in->position;
  // The end is told by an error code, since a custom reader should not return 0 for it.
  if (left <= 0) return AVERROR_EOF;
  const int n = int(std::min<int64_t>(left, wanted));
  std::memcpy(buffer, in->bytes->data() + in->position, size_t(n));
  in->position += n;
  return n;
}

int64_t Seek_Input(void* opaque, int64_t offset, int whence) {
  auto* in = static_cast<Memory_Input*>(opaque);
  const int64_t size = int64_t(in->bytes->size());
  if (whence & AVSEEK_SIZE) return size;
  const int64_t base = (whence & ~AVSEEK_FORCE) == SEEK_CUR   ? in->position
                       : (whence & ~AVSEEK_FORCE) == SEEK_END ? size
                                                              : 0;
  // The end itself is a valid position, but nothing past it, as there is nothing there to read.
  if (base + offset < 0 || base + offset > size) return AVERROR(EINVAL);
  in->position = base + offset;
  return in->position;
}

struct Remux {
  Memory_Input input;
  AVIOContext* in_io = nullptr;
  AVFormatContext* in = nullptr;
  Memory_Output output;
  AVIOContext* out_io = nullptr;
  AVFormatContext* out = nullptr;
  std::vector<AVPacket*> packets;
  ~Remux() {
    for (AVPacket*& p : packets) av_packet_free(&p);
    // A failed open frees the context and nulls the pointer, hence the check. The I/O context is
    // the caller's and is freed separately, after its user.
    if (in) avformat_close_input(&in);
    if (in_io) {
      av_freep(&in_io->buffer);
      avio_context_free(&in_io);
    }
    if (out) avformat_free_context(out);
    if (out_io) {
      av_freep(&out_io->buffer);
      avio_context_free(&out_io);
    }
  }
};

} // namespace

// Picture packets can only be decoded from a keyframe on, so the copy starts at the last one at or
// before `start_seconds`, and time 0 is put at the moment asked for. With keyframes at 0, 1 and 2
// seconds and a start of 1.5, packets from 1 second on are kept and the first gets the stamp -0.5.
std::vector<uint8_t> Trim_Movie_Bytes(const std::vector<uint8_t>& movie, double start_seconds) {
  av_log_set_level(AV_LOG_QUIET);
  Remux r;
  r.input.bytes = &movie;
  auto* in_buffer = static_cast<unsigned char*>(av_malloc(32768));
  if (!in_buffer) return {};
  r.in_io = avio_alloc_context(in_buffer, 32768, 0, &r.input, Read_Memory, nullptr, Seek_Input);
  if (!r.in_io) {
    av_free(in_buffer);
    return {};
  }
  r.in = avformat_alloc_context();
  if (!r.in) return {};
  r.in->pb = r.in_io;
  r.in->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (avformat_open_input(&r.in, nullptr, nullptr, nullptr) < 0 ||
      avformat_find_stream_info(r.in, nullptr) < 0)
    return {};
  if (avformat_alloc_output_context2(&r.out, nullptr, "mp4", nullptr) < 0) return {};
  r.out->flags |= AVFMT_FLAG_BITEXACT;
  int picture = -1;
  for (unsigned i = 0; i < r.in->nb_streams; ++i) {
    const AVStream* from = r.in->streams[i];
    if (from->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && picture < 0) picture = int(i);
    AVStream* to = avformat_new_stream(r.out, nullptr);
    if (!to || avcodec_parameters_copy(to->codecpar, from->codecpar) < 0) return {};
    // A tag from the source container may mean nothing in MP4; 0 lets the muxer pick its own.
    to->codecpar->codec_tag = 0;
    to->time_base = from->time_base;
  }
  if (picture < 0) return {};
  // Packets are held until the end of the file because the starting keyframe must be known before
  // the first is written.
  for (;;) {
    AVPacket* p = av_packet_alloc();
    if (!p) return {};
    if (av_read_frame(r.in, p) < 0) {
      av_packet_free(&p);
      break;
    }
    r.packets.push_back(p);
  }
  // The keyframe the copy starts at, in seconds.
  const AVRational picture_base = r.in->streams[picture]->time_base;
  // Stays 0 when no keyframe lies at or before the start. The tiny margin absorbs rounding in the
  // conversion to seconds.
  double key = 0;
  for (const AVPacket* p : r.packets)
    if (p->stream_index == picture && (p->flags & AV_PKT_FLAG_KEY) && p->pts != AV_NOPTS_VALUE &&
        p->pts * av_q2d(picture_base) <= start_seconds + 1e-9)
      key = std::max(key, p->pts * av_q2d(picture_base));
  if (!Write_To_Memory(r.out, r.out_io, r.output)) return {};
  if (avformat_write_header(r.out, nullptr) < 0) return {};
  for (AVPacket* p : r.packets) {
    const AVRational from = r.in->streams[p->stream_index]->time_base;
    const int64_t pts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
    // Every stream is cut at the same moment, sound included. Pictures shown before the keyframe
    // are dropped even if stored after it, and so are packets with no stamp at all.
    if (pts == AV_NOPTS_VALUE || pts * av_q2d(from) < key - 1e-9) continue;
    // The shift is counted in the stream's own ticks: 1.5 seconds at 1/90000 is 135000. Both
    // stamps move by it, which keeps their distance and so the display order.
    const int64_t shift = std::llround(start_seconds / av_q2d(from));
    if (p->pts != AV_NOPTS_VALUE) p->pts -= shift;
    if (p->dts != AV_NOPTS_VALUE) p->dts -= shift;
    // The output's time base is read only now, as writing the header may have changed it.
    av_packet_rescale_ts(p, from, r.out->streams[p->stream_index]->time_base);
    if (av_interleaved_write_frame(r.out, p) < 0) return {};
  }
  if (av_write_trailer(r.out) < 0) return {};
  avio_flush(r.out_io);
  return std::move(r.output.bytes);
}

bool Write_Movie_File(const std::string& path, const Movie_Fixture& fixture) {
  // A movie that could not be made leaves the path untouched and gives false.
  std::vector<uint8_t> bytes = Make_Movie_Bytes(fixture);
  return !bytes.empty() && Write_Fixture_File(path, bytes);
}
