#include "platform/decoder.h"

#include <FLAC/stream_decoder.h>
#include <mpg123.h>
#include <opusfile.h>
#include <sndfile.h>
#include <speex/speex_resampler.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/downmix.h"

namespace {

using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

// A read position over a file image, shared by the library callbacks. With
// a `head`, the bytes read are the head's, then `body_size` bytes of the
// image from `body_at` (a WAV file given to libsndfile with a header of our
// own in place of its own chunks).
struct Memory_Reader {
  Bytes bytes;
  int64_t pos = 0;
  std::vector<uint8_t> head;
  int64_t body_at = 0, body_size = -1; // -1: the whole image, no head
  int64_t Size() const { return body_size < 0 ? int64_t(bytes->size()) : int64_t(head.size()) + body_size; }
  size_t Read(void* out, size_t n) {
    int64_t left = std::max<int64_t>(0, Size() - pos);
    size_t k = size_t(std::min<int64_t>(int64_t(n), left));
    auto* to = static_cast<uint8_t*>(out);
    for (size_t done = 0; done < k;) {
      int64_t at = pos + int64_t(done), head_size = int64_t(head.size());
      const uint8_t* from = body_size < 0    ? bytes->data() + at
                            : at < head_size ? head.data() + at
                                             : bytes->data() + body_at + (at - head_size);
      size_t run = k - done;
      if (body_size >= 0 && at < head_size) run = std::min(run, size_t(head_size - at));
      std::memcpy(to + done, from, run);
      done += run;
    }
    pos += int64_t(k);
    return k;
  }
  int64_t Seek(int64_t offset, int whence) {
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? pos : Size();
    int64_t to = base + offset;
    if (to < 0) return -1;
    pos = to;
    return pos;
  }
};

// A WAV file (RIFF, RIFX or RF64) as libsndfile is given it: a header made of
// the file's format, fact and data chunks, then the data chunk's samples
// where they stand in the image. The other chunks (lists, cue points,
// broadcast texts, ...) are left out: the library's readers of some of them
// loop for ever on a size that points backwards, and none of them changes
// the samples. False when the file has no format chunk and data chunk that
// its sizes lead to; a data chunk cut short keeps the samples there are.
bool Wave_View(const std::vector<uint8_t>& image, Memory_Reader& reader) {
  const uint8_t* p = image.data();
  const int64_t n = int64_t(image.size());
  if (n < 12 || std::memcmp(p + 8, "WAVE", 4) != 0) return false;
  const bool big = std::memcmp(p, "RIFX", 4) == 0, rf64 = std::memcmp(p, "RF64", 4) == 0;
  auto u32 = [&](int64_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(p[at + (big ? 3 - i : i)]) << (8 * i);
    return v;
  };
  auto tag = [&](int64_t at, const char* name) { return std::memcmp(p + at, name, 4) == 0; };
  int64_t fmt_at = -1, fmt_size = 0, fact_at = -1, fact_size = 0, data_at = -1, data_size = 0;
  int64_t long_data_size = -1; // an RF64 file's data size, from its ds64 chunk
  for (int64_t at = 12; at + 8 <= n && (fmt_at < 0 || data_at < 0);) {
    const int64_t body = at + 8, left = n - body;
    int64_t size = u32(at + 4);
    if (rf64 && tag(at, "ds64") && size >= 28 && size <= left)
      long_data_size = int64_t(uint64_t(u32(body + 8)) | uint64_t(u32(body + 12)) << 32);
    if (tag(at, "data")) {
      if (rf64 && size == 0xFFFFFFFF && long_data_size >= 0) size = long_data_size;
      if (size == 0 && u32(4) == 8) size = left; // a writer that never closed the file: the rest is samples
      data_at = body, data_size = std::min(size, left);
    } else if (size <= left && tag(at, "fmt ") && fmt_at < 0) {
      fmt_at = body, fmt_size = size;
    } else if (size <= left && tag(at, "fact") && fact_at < 0) {
      fact_at = body, fact_size = size;
    }
    if (size > left) break; // nothing past a chunk that runs off the end can be found
    at = body + size + (size & 1);
  }
  if (fmt_at < 0 || data_at < 0 || data_size > 0x7FFFFFF0) return false;
  std::vector<uint8_t>& head = reader.head;
  head.clear();
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) head.push_back(uint8_t(v >> (8 * (big ? 3 - i : i))));
  };
  auto put_chunk = [&](const char* name, int64_t at, int64_t size) {
    head.insert(head.end(), name, name + 4);
    put32(uint32_t(size));
    head.insert(head.end(), p + at, p + at + size);
    if (size & 1) head.push_back(0);
  };
  const char* form_tag = big ? "RIFX" : "RIFF";
  head.insert(head.end(), form_tag, form_tag + 4);
  put32(0); // the form's size, set below
  head.insert(head.end(), p + 8, p + 12);
  put_chunk("fmt ", fmt_at, fmt_size);
  if (fact_at >= 0) put_chunk("fact", fact_at, fact_size);
  head.insert(head.end(), {'d', 'a', 't', 'a'});
  put32(uint32_t(data_size));
  const uint32_t form = uint32_t(int64_t(head.size()) - 8 + data_size);
  for (int i = 0; i < 4; ++i) head[size_t(4 + i)] = uint8_t(form >> (8 * (big ? 3 - i : i)));
  reader.body_at = data_at;
  reader.body_size = data_size;
  return true;
}

int16_t To_Short(float v) {
  float s = std::clamp(v, -1.0f, 1.0f) * 32767.0f;
  return int16_t(std::lrintf(s));
}

// Folds `frames` interleaved frames of `from` channels, standing at
// `layout`, into `to` channels (1 or 2) at `out`: more than two channels are
// mixed down to stereo by the one rule of downmix.h; a mono source is heard
// in both ears; a stereo pair in a mono sound is the mean of the pair.
void Fold(const float* in, int frames, int from, const Speaker* layout, int to, float* out,
          std::vector<float>& stereo) {
  size_t n = size_t(frames);
  if (from > 2) {
    stereo.resize(n * 2);
    Downmix_To_Stereo(in, frames, layout, from, stereo.data());
    in = stereo.data();
    from = 2;
  }
  if (from == to) {
    std::copy(in, in + n * size_t(to), out);
  } else if (from == 1) {
    for (size_t i = 0; i < n; ++i) out[2 * i] = out[2 * i + 1] = in[i];
  } else {
    for (size_t i = 0; i < n; ++i) out[i] = 0.5f * (in[2 * i] + in[2 * i + 1]);
  }
}

// Decoders that give float frames link by link (chained Ogg files may change
// rate and channel count from one link to the next). Each link is folded to
// the decoder's channels and converted to its rate, the first link's.
struct Link_Decoder : Sound_Decoder {
  std::vector<float> pending; // decoded frames not yet given, interleaved
  size_t pending_at = 0;      // samples of `pending` already given
  SpeexResamplerState* resampler = nullptr;
  int from_rate = 0; // the rate of the frames being converted
  std::vector<float> folded, stereo;

  ~Link_Decoder() override {
    if (resampler) speex_resampler_destroy(resampler);
  }

  // Decodes the next frames into Push; 0 at the end, -1 on damaged data.
  virtual int Decode_More() = 0;

  // Adds `frames` interleaved frames of a link with `link_channels` channels
  // standing at `layout`, at `link_rate`.
  void Push(const float* in, int frames, int link_channels, int link_rate, const Speaker* layout) {
    Use_Rate(link_rate);
    folded.resize(size_t(frames) * channels);
    Fold(in, frames, link_channels, layout, channels, folded.data(), stereo);
    Convert(folded.data(), frames);
  }

  void Use_Rate(int link_rate) {
    if (link_rate == from_rate) return;
    Flush_Resampler();
    from_rate = link_rate;
    if (link_rate == rate) return;
    int error = 0;
    if (!resampler)
      resampler = speex_resampler_init(spx_uint32_t(channels), spx_uint32_t(link_rate), spx_uint32_t(rate), 4,
                                       &error);
    else
      speex_resampler_set_rate(resampler, spx_uint32_t(link_rate), spx_uint32_t(rate));
    if (resampler) {
      speex_resampler_reset_mem(resampler);
      speex_resampler_skip_zeros(resampler);
    }
  }

  void Convert(const float* in, int frames) {
    if (pending_at >= pending.size()) pending.clear(), pending_at = 0;
    if (from_rate == rate || !resampler) {
      pending.insert(pending.end(), in, in + size_t(frames) * channels);
      return;
    }
    while (frames > 0) {
      spx_uint32_t in_len = spx_uint32_t(frames);
      spx_uint32_t out_len = spx_uint32_t(int64_t(frames) * rate / from_rate + 64);
      size_t at = pending.size();
      pending.resize(at + size_t(out_len) * channels);
      speex_resampler_process_interleaved_float(resampler, in, &in_len, pending.data() + at, &out_len);
      pending.resize(at + size_t(out_len) * channels);
      if (in_len == 0 && out_len == 0) break;
      in += size_t(in_len) * channels;
      frames -= int(in_len);
    }
  }

  // The resampler's last frames: its input latency of silence pushes them out.
  void Flush_Resampler() {
    if (!resampler || from_rate == rate || from_rate == 0) return;
    std::vector<float> zeros(size_t(speex_resampler_get_input_latency(resampler)) * channels, 0.0f);
    Convert(zeros.data(), int(zeros.size()) / channels);
  }

  int Read(int16_t* out, int frames) override {
    int done = 0;
    bool ended = false;
    while (done < frames) {
      if (pending_at < pending.size()) {
        size_t n = std::min(pending.size() - pending_at, size_t(frames - done) * channels);
        for (size_t i = 0; i < n; ++i) out[size_t(done) * channels + i] = To_Short(pending[pending_at + i]);
        pending_at += n;
        done += int(n / channels);
        continue;
      }
      if (ended) break;
      int got = Decode_More();
      if (got < 0) return done ? done : -1;
      if (got == 0) {
        Flush_Resampler();
        from_rate = rate; // nothing more to convert
        ended = true;
      }
    }
    return done;
  }
};

// Ogg Vorbis through vorbisfile.
struct Vorbis_Decoder : Link_Decoder {
  Memory_Reader in;
  OggVorbis_File file{};
  bool open = false;
  std::vector<float> wide; // a block of the link's channels, interleaved

  static size_t Read_Cb(void* out, size_t size, size_t count, void* user) {
    if (size == 0) return 0;
    return static_cast<Memory_Reader*>(user)->Read(out, size * count) / size;
  }
  static int Seek_Cb(void* user, ogg_int64_t offset, int whence) {
    return static_cast<Memory_Reader*>(user)->Seek(offset, whence) < 0 ? -1 : 0;
  }
  static long Tell_Cb(void* user) { return long(static_cast<Memory_Reader*>(user)->pos); }

  static bool Rate_Allowed(long r) { return r >= 1000 && r <= 384000; }

  bool Open(Bytes bytes) {
    in.bytes = std::move(bytes);
    ov_callbacks cb{Read_Cb, Seek_Cb, nullptr, Tell_Cb};
    if (ov_open_callbacks(&in, &file, nullptr, 0, cb) != 0) return false;
    open = true;
    vorbis_info* info = ov_info(&file, 0);
    if (!info || info->channels < 1 || !Rate_Allowed(info->rate)) return false;
    channels = std::min(info->channels, 2);
    rate = int(info->rate);
    // Opening a chained file leaves the reader past its first link: go back.
    if (ov_streams(&file) > 1 && ov_raw_seek(&file, 0) != 0) return false;
    // The length in the first link's frames, each link at its own rate.
    total_frames = 0;
    for (long link = 0; link < ov_streams(&file); ++link) {
      vorbis_info* li = ov_info(&file, int(link));
      ogg_int64_t n = ov_pcm_total(&file, int(link));
      if (!li || n < 0 || !Rate_Allowed(li->rate)) {
        total_frames = -1;
        break;
      }
      total_frames += int64_t(std::llround(double(n) * rate / double(li->rate)));
    }
    return true;
  }
  ~Vorbis_Decoder() override {
    if (open) ov_clear(&file);
  }
  int Decode_More() override {
    for (;;) {
      float** pcm = nullptr;
      int section = 0;
      long got = ov_read_float(&file, &pcm, 4096, &section);
      if (got == OV_HOLE) continue;
      if (got <= 0) return got < 0 ? -1 : 0;
      vorbis_info* info = ov_info(&file, section);
      if (!info || info->channels < 1 || info->channels > 255 || !Rate_Allowed(info->rate)) return -1;
      int ch = info->channels;
      wide.resize(size_t(got) * ch);
      for (int c = 0; c < ch; ++c)
        for (long i = 0; i < got; ++i) wide[size_t(i) * ch + c] = pcm[c][i];
      Speaker layout[255];
      Speaker_Layout(Channel_Order::Vorbis, ch, layout);
      Push(wide.data(), int(got), ch, int(info->rate), layout);
      return int(got);
    }
  }
};

// Ogg Opus through opusfile: always 48,000 frames a second.
struct Opus_Decoder : Link_Decoder {
  Bytes bytes;
  OggOpusFile* file = nullptr;
  std::vector<float> buffer;
  bool Open(Bytes b) {
    bytes = std::move(b);
    int error = 0;
    file = op_open_memory(bytes->data(), bytes->size(), &error);
    if (!file) return false;
    channels = std::min(op_channel_count(file, 0), 2);
    if (channels < 1) return false;
    rate = 48000;
    ogg_int64_t total = op_pcm_total(file, -1);
    total_frames = total >= 0 ? int64_t(total) : -1;
    buffer.resize(5760 * 8); // 120 ms of 8 channels: opusfile's largest packet
    return true;
  }
  ~Opus_Decoder() override {
    if (file) op_free(file);
  }
  int Decode_More() override {
    for (;;) {
      int link = 0;
      int got = op_read_float(file, buffer.data(), int(buffer.size()), &link);
      if (got == OP_HOLE) continue;
      if (got <= 0) return got < 0 ? -1 : 0;
      int ch = op_channel_count(file, link);
      const OpusHead* head = op_head(file, link);
      if (ch < 1 || ch > 8 || !head) return -1;
      // Mapping families 0 and 1 keep the Vorbis order; other families
      // name no speakers, so each of their channels is heard in both ears.
      Speaker layout[8];
      Speaker_Layout(Channel_Order::Vorbis, ch, layout);
      if (head->mapping_family > 1) std::fill(layout, layout + ch, Speaker::Unknown);
      Push(buffer.data(), got, ch, 48000, layout);
      return got;
    }
  }
};

// MP3 through mpg123, reading the image through its reader hooks.
struct Mp3_Decoder : Sound_Decoder {
  Memory_Reader in;
  mpg123_handle* handle = nullptr;
  int file_channels = 0;

  static ssize_t Read_Cb(void* user, void* out, size_t n) {
    return ssize_t(static_cast<Memory_Reader*>(user)->Read(out, n));
  }
  static off_t Seek_Cb(void* user, off_t offset, int whence) {
    return off_t(static_cast<Memory_Reader*>(user)->Seek(offset, whence));
  }

  bool Open(Bytes bytes) {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    in.bytes = std::move(bytes);
    int error = 0;
    handle = mpg123_new(nullptr, &error);
    if (!handle) return false;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_format_none(handle);
    for (long r : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
      mpg123_format(handle, r, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_replace_reader_handle(handle, Read_Cb, Seek_Cb, nullptr) != MPG123_OK) return false;
    if (mpg123_open_handle(handle, &in) != MPG123_OK) return false;
    long r = 0;
    int enc = 0;
    if (mpg123_getformat(handle, &r, &file_channels, &enc) != MPG123_OK) return false;
    if (file_channels < 1 || file_channels > 2 || r < 1000) return false;
    mpg123_format_none(handle);
    mpg123_format(handle, r, file_channels, MPG123_ENC_SIGNED_16);
    rate = int(r);
    channels = file_channels;
    mpg123_scan(handle);
    off_t length = mpg123_length(handle);
    total_frames = length > 0 ? int64_t(length) : -1;
    return true;
  }
  ~Mp3_Decoder() override {
    if (handle) {
      mpg123_close(handle);
      mpg123_delete(handle);
    }
  }
  int Read(int16_t* out, int frames) override {
    int done = 0;
    while (done < frames) {
      size_t got = 0;
      int rc = mpg123_read(handle, reinterpret_cast<unsigned char*>(out + done * channels),
                           size_t(frames - done) * channels * sizeof(int16_t), &got);
      done += int(got / (channels * sizeof(int16_t)));
      if (rc == MPG123_DONE) break;
      if (rc == MPG123_NEW_FORMAT) continue; // the same format was forced
      if (rc != MPG123_OK) return done ? done : -1;
      if (got == 0) break;
    }
    return done;
  }
};

// The speaker of a libsndfile channel-map entry: the speakers the downmix
// has no place for are heard where the nearest one it has stands.
Speaker Speaker_Of_Map_Entry(int entry) {
  switch (entry) {
  case SF_CHANNEL_MAP_LEFT:
  case SF_CHANNEL_MAP_FRONT_LEFT:
  case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER: return Speaker::Front_Left;
  case SF_CHANNEL_MAP_RIGHT:
  case SF_CHANNEL_MAP_FRONT_RIGHT:
  case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER: return Speaker::Front_Right;
  case SF_CHANNEL_MAP_MONO:
  case SF_CHANNEL_MAP_CENTER:
  case SF_CHANNEL_MAP_FRONT_CENTER:
  case SF_CHANNEL_MAP_TOP_CENTER:
  case SF_CHANNEL_MAP_TOP_FRONT_CENTER: return Speaker::Front_Centre;
  case SF_CHANNEL_MAP_LFE: return Speaker::Low_Frequency;
  case SF_CHANNEL_MAP_REAR_LEFT:
  case SF_CHANNEL_MAP_TOP_REAR_LEFT: return Speaker::Back_Left;
  case SF_CHANNEL_MAP_REAR_RIGHT:
  case SF_CHANNEL_MAP_TOP_REAR_RIGHT: return Speaker::Back_Right;
  case SF_CHANNEL_MAP_REAR_CENTER:
  case SF_CHANNEL_MAP_TOP_REAR_CENTER: return Speaker::Back_Centre;
  case SF_CHANNEL_MAP_SIDE_LEFT:
  case SF_CHANNEL_MAP_TOP_FRONT_LEFT: return Speaker::Side_Left;
  case SF_CHANNEL_MAP_SIDE_RIGHT:
  case SF_CHANNEL_MAP_TOP_FRONT_RIGHT: return Speaker::Side_Right;
  default: return Speaker::Unknown;
  }
}

// WAV, AIFF, FLAC and the other forms of libsndfile, from memory. A file of
// more than two channels is read as floats and mixed down, its speakers taken
// from its channel map (a WAV file's channel mask, a CAF file's layout) or,
// without one, from the WAV order that FLAC keeps too.
struct Pcm_Decoder : Sound_Decoder {
  Memory_Reader in;
  SNDFILE* file = nullptr;
  int file_channels = 0;
  bool floats = false;         // float or double samples
  std::vector<Speaker> layout; // the speakers of a file of more than 2 channels
  std::vector<float> real;     // frames of a float or wide file
  std::vector<float> stereo;   // those frames mixed down

  static sf_count_t Size_Cb(void* user) { return static_cast<Memory_Reader*>(user)->Size(); }
  static sf_count_t Seek_Cb(sf_count_t offset, int whence, void* user) {
    return static_cast<Memory_Reader*>(user)->Seek(offset, whence);
  }
  static sf_count_t Read_Cb(void* out, sf_count_t n, void* user) {
    return sf_count_t(static_cast<Memory_Reader*>(user)->Read(out, size_t(n)));
  }
  static sf_count_t Write_Cb(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t Tell_Cb(void* user) { return static_cast<Memory_Reader*>(user)->pos; }

  bool Open(Bytes bytes) {
    in.bytes = std::move(bytes);
    const uint8_t* p = in.bytes->data();
    if (in.bytes->size() >= 4 &&
        (std::memcmp(p, "RIFF", 4) == 0 || std::memcmp(p, "RIFX", 4) == 0 ||
         std::memcmp(p, "RF64", 4) == 0) &&
        !Wave_View(*in.bytes, in))
      return false;
    SF_VIRTUAL_IO io{Size_Cb, Seek_Cb, Read_Cb, Write_Cb, Tell_Cb};
    SF_INFO info{};
    file = sf_open_virtual(&io, SFM_READ, &info, &in);
    if (!file) return false;
    if (info.channels < 1 || info.channels > 64 || info.samplerate < 1000 || info.samplerate > 384000)
      return false;
    file_channels = info.channels;
    channels = std::min(file_channels, 2);
    rate = info.samplerate;
    total_frames = info.frames >= 0 ? int64_t(info.frames) : -1;
    // Float and double samples are full scale at 1.0: read as floats and
    // scaled here (the library reads them as integers unscaled).
    int sub = info.format & SF_FORMAT_SUBMASK;
    floats = sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
    if (file_channels > 2) {
      layout.resize(size_t(file_channels));
      Speaker_Layout(Channel_Order::Wave, file_channels, layout.data());
      std::vector<int> map(size_t(file_channels), SF_CHANNEL_MAP_INVALID);
      if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(), int(map.size() * sizeof(int))) == SF_TRUE &&
          std::any_of(map.begin(), map.end(), [](int e) { return e != SF_CHANNEL_MAP_INVALID; }))
        for (int c = 0; c < file_channels; ++c) layout[size_t(c)] = Speaker_Of_Map_Entry(map[size_t(c)]);
    }
    return true;
  }
  ~Pcm_Decoder() override {
    if (file) sf_close(file);
  }
  int Read(int16_t* out, int frames) override {
    if (!floats && file_channels <= 2) {
      sf_count_t got = sf_readf_short(file, out, frames);
      return got < 0 ? -1 : int(got);
    }
    real.resize(size_t(frames) * file_channels);
    sf_count_t got = sf_readf_float(file, real.data(), frames);
    if (got < 0) return -1;
    const float* frame = real.data();
    if (file_channels > 2) {
      stereo.resize(size_t(got) * 2);
      Downmix_To_Stereo(real.data(), int(got), layout.data(), file_channels, stereo.data());
      frame = stereo.data();
    }
    for (sf_count_t i = 0; i < got * channels; ++i) out[i] = To_Short(frame[i]);
    return int(got);
  }
};

// FLAC in Ogg through libFLAC (libsndfile does not read it): 16-bit
// samples from any depth; a file of more channels is mixed down from FLAC's
// channel order (the WAV order).
struct Ogg_Flac_Decoder : Sound_Decoder {
  Memory_Reader in;
  FLAC__StreamDecoder* decoder = nullptr;
  int file_channels = 0, bits = 0;
  bool failed = false;
  std::vector<int16_t> pending; // a decoded block not yet given
  size_t pending_at = 0;
  std::vector<Speaker> layout; // the speakers of a file of more than 2 channels
  std::vector<float> wide, stereo;

  static FLAC__StreamDecoderReadStatus Read_Cb(const FLAC__StreamDecoder*, FLAC__byte out[], size_t* n,
                                               void* user) {
    *n = static_cast<Ogg_Flac_Decoder*>(user)->in.Read(out, *n);
    return *n ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
  }
  static FLAC__StreamDecoderSeekStatus Seek_Cb(const FLAC__StreamDecoder*, FLAC__uint64 to, void* user) {
    return static_cast<Ogg_Flac_Decoder*>(user)->in.Seek(int64_t(to), SEEK_SET) < 0
               ? FLAC__STREAM_DECODER_SEEK_STATUS_ERROR
               : FLAC__STREAM_DECODER_SEEK_STATUS_OK;
  }
  static FLAC__StreamDecoderTellStatus Tell_Cb(const FLAC__StreamDecoder*, FLAC__uint64* at, void* user) {
    *at = FLAC__uint64(static_cast<Ogg_Flac_Decoder*>(user)->in.pos);
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
  }
  static FLAC__StreamDecoderLengthStatus Length_Cb(const FLAC__StreamDecoder*, FLAC__uint64* n, void* user) {
    *n = FLAC__uint64(static_cast<Ogg_Flac_Decoder*>(user)->in.Size());
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
  }
  static FLAC__bool Eof_Cb(const FLAC__StreamDecoder*, void* user) {
    auto& in = static_cast<Ogg_Flac_Decoder*>(user)->in;
    return in.pos >= in.Size();
  }
  static FLAC__StreamDecoderWriteStatus Write_Cb(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                 const FLAC__int32* const buffer[], void* user) {
    auto* self = static_cast<Ogg_Flac_Decoder*>(user);
    int ch = int(frame->header.channels), depth = int(frame->header.bits_per_sample);
    if (ch != self->file_channels || depth < 4 || depth > 32) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    if (self->pending_at >= self->pending.size()) self->pending.clear(), self->pending_at = 0;
    unsigned n = frame->header.blocksize;
    if (ch <= 2) {
      for (unsigned i = 0; i < n; ++i)
        for (int c = 0; c < self->channels; ++c) {
          int64_t v = buffer[c][i];
          v = depth >= 16 ? v >> (depth - 16) : v << (16 - depth);
          self->pending.push_back(int16_t(std::clamp<int64_t>(v, -32768, 32767)));
        }
      return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    float scale = 1.0f / float(int64_t(1) << (depth - 1));
    self->wide.resize(size_t(n) * ch);
    for (int c = 0; c < ch; ++c)
      for (unsigned i = 0; i < n; ++i) self->wide[size_t(i) * ch + c] = float(buffer[c][i]) * scale;
    self->stereo.resize(size_t(n) * 2);
    Downmix_To_Stereo(self->wide.data(), int(n), self->layout.data(), ch, self->stereo.data());
    for (float v : self->stereo) self->pending.push_back(To_Short(v));
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }
  static void Metadata_Cb(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* user) {
    auto* self = static_cast<Ogg_Flac_Decoder*>(user);
    if (m->type != FLAC__METADATA_TYPE_STREAMINFO) return;
    self->rate = int(m->data.stream_info.sample_rate);
    self->file_channels = int(m->data.stream_info.channels);
    self->bits = int(m->data.stream_info.bits_per_sample);
    FLAC__uint64 total = m->data.stream_info.total_samples;
    self->total_frames = total > 0 ? int64_t(total) : -1;
  }
  static void Error_Cb(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* user) {
    static_cast<Ogg_Flac_Decoder*>(user)->failed = true;
  }

  bool Open(Bytes bytes) {
    in.bytes = std::move(bytes);
    decoder = FLAC__stream_decoder_new();
    if (!decoder || !FLAC_API_SUPPORTS_OGG_FLAC) return false;
    if (FLAC__stream_decoder_init_ogg_stream(decoder, Read_Cb, Seek_Cb, Tell_Cb, Length_Cb, Eof_Cb, Write_Cb,
                                             Metadata_Cb, Error_Cb,
                                             this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
      return false;
    if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder) || failed) return false;
    if (file_channels < 1 || rate < 1000 || rate > 384000) return false;
    channels = std::min(file_channels, 2);
    layout.resize(size_t(file_channels));
    Speaker_Layout(Channel_Order::Wave, file_channels, layout.data());
    return true;
  }
  ~Ogg_Flac_Decoder() override {
    if (decoder) FLAC__stream_decoder_delete(decoder);
  }
  int Read(int16_t* out, int frames) override {
    int done = 0;
    while (done < frames) {
      if (pending_at < pending.size()) {
        size_t n = std::min(pending.size() - pending_at, size_t(frames - done) * channels);
        std::memcpy(out + size_t(done) * channels, pending.data() + pending_at, n * sizeof(int16_t));
        pending_at += n;
        done += int(n / channels);
        continue;
      }
      if (FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_END_OF_STREAM) break;
      if (!FLAC__stream_decoder_process_single(decoder) || failed) return done ? done : -1;
      if (pending_at >= pending.size() &&
          FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
        break;
    }
    return done;
  }
};

template <class T> std::unique_ptr<Sound_Decoder> Try(Bytes bytes) {
  auto d = std::make_unique<T>();
  if (!d->Open(std::move(bytes))) return nullptr;
  return d;
}

bool Looks_Like_Mpeg_Audio(const uint8_t* p, size_t n) {
  if (n >= 3 && std::memcmp(p, "ID3", 3) == 0) return true;
  // A frame sync: 11 set bits, a layer that is not reserved, a bit-rate index
  // that is neither free nor bad and a sample-rate index that is not reserved.
  if (n < 4) return false;
  return p[0] == 0xFF && (p[1] & 0xE0) == 0xE0 && (p[1] & 0x06) != 0 && (p[2] & 0xF0) != 0xF0 &&
         (p[2] & 0x0C) != 0x0C;
}

} // namespace

Sound_Format Sound_Detect_Format(const uint8_t* data, size_t size) {
  if (!data || size < 4) return Sound_Format::Unknown;
  if (std::memcmp(data, "OggS", 4) == 0) {
    // The first page carries the stream's identification header.
    size_t scan = std::min<size_t>(size, 512);
    auto at = [&](size_t i, const char* tag, size_t n) {
      return i + n <= scan && std::memcmp(data + i, tag, n) == 0;
    };
    for (size_t i = 0; i < scan; ++i) {
      if (at(i, "OpusHead", 8)) return Sound_Format::Opus;
      if (at(i, "\x01vorbis", 7)) return Sound_Format::Vorbis;
      if (at(i,
             "\x7F"
             "FLAC",
             5))
        return Sound_Format::Ogg_Flac;
    }
    return Sound_Format::Unknown; // no stream we read
  }
  if (std::memcmp(data, "MThd", 4) == 0) return Sound_Format::Unknown;
  if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "RMID", 4) == 0)
    return Sound_Format::Unknown; // a MIDI song
  if (std::memcmp(data, "RIFF", 4) == 0 || std::memcmp(data, "RIFX", 4) == 0 ||
      std::memcmp(data, "FORM", 4) == 0 || std::memcmp(data, "fLaC", 4) == 0 ||
      std::memcmp(data, ".snd", 4) == 0 || std::memcmp(data, "RF64", 4) == 0 ||
      std::memcmp(data, "caff", 4) == 0)
    return Sound_Format::Pcm;
  if (Looks_Like_Mpeg_Audio(data, size)) return Sound_Format::Mp3;
  return Sound_Format::Unknown;
}

std::unique_ptr<Sound_Decoder> Sound_Decoder_Open(std::shared_ptr<const std::vector<uint8_t>> bytes) {
  if (!bytes || bytes->empty()) return nullptr;
  switch (Sound_Detect_Format(bytes->data(), bytes->size())) {
  case Sound_Format::Vorbis: return Try<Vorbis_Decoder>(std::move(bytes));
  case Sound_Format::Opus: return Try<Opus_Decoder>(std::move(bytes));
  case Sound_Format::Mp3: return Try<Mp3_Decoder>(std::move(bytes));
  case Sound_Format::Pcm: return Try<Pcm_Decoder>(std::move(bytes));
  case Sound_Format::Ogg_Flac: return Try<Ogg_Flac_Decoder>(std::move(bytes));
  case Sound_Format::Unknown: break;
  }
  return nullptr;
}
