#include "platform/decoder.h"

#include <mpg123.h>
#include <opusfile.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

// A read position over a file image, shared by the library callbacks.
struct Memory_Reader {
  Bytes bytes;
  int64_t pos = 0;
  int64_t Size() const { return int64_t(bytes->size()); }
  size_t Read(void* out, size_t n) {
    int64_t left = std::max<int64_t>(0, Size() - pos);
    size_t k = size_t(std::min<int64_t>(int64_t(n), left));
    if (k) std::memcpy(out, bytes->data() + pos, k);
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

int16_t To_Short(float v) {
  float s = std::clamp(v, -1.0f, 1.0f) * 32767.0f;
  return int16_t(std::lrintf(s));
}

// Ogg Vorbis through vorbisfile.
struct Vorbis_Decoder : Sound_Decoder {
  Memory_Reader in;
  OggVorbis_File file{};
  bool open = false;
  int file_channels = 0;

  static size_t Read_Cb(void* out, size_t size, size_t count, void* user) {
    if (size == 0) return 0;
    return static_cast<Memory_Reader*>(user)->Read(out, size * count) / size;
  }
  static int Seek_Cb(void* user, ogg_int64_t offset, int whence) {
    return static_cast<Memory_Reader*>(user)->Seek(offset, whence) < 0 ? -1 : 0;
  }
  static long Tell_Cb(void* user) { return long(static_cast<Memory_Reader*>(user)->pos); }

  bool Open(Bytes bytes) {
    in.bytes = std::move(bytes);
    ov_callbacks cb{Read_Cb, Seek_Cb, nullptr, Tell_Cb};
    if (ov_open_callbacks(&in, &file, nullptr, 0, cb) != 0) return false;
    open = true;
    vorbis_info* info = ov_info(&file, -1);
    if (!info || info->channels < 1 || info->rate < 1000 || info->rate > 384000) return false;
    file_channels = info->channels;
    channels = std::min(file_channels, 2);
    rate = int(info->rate);
    ogg_int64_t total = ov_pcm_total(&file, -1);
    total_frames = total >= 0 ? int64_t(total) : -1;
    return true;
  }
  ~Vorbis_Decoder() override {
    if (open) ov_clear(&file);
  }
  int Read(int16_t* out, int frames) override {
    int done = 0;
    while (done < frames) {
      float** pcm = nullptr;
      int section = 0;
      long got = ov_read_float(&file, &pcm, frames - done, &section);
      if (got == OV_HOLE) continue;
      if (got < 0) return done ? done : -1;
      if (got == 0) break;
      // A chained file may change its channel count; fold what it gives.
      vorbis_info* info = ov_info(&file, -1);
      int ch = info ? info->channels : file_channels;
      for (long i = 0; i < got; ++i) {
        if (channels == 1) {
          out[(done + i)] = To_Short(pcm[0][i]);
        } else {
          out[(done + i) * 2] = To_Short(pcm[0][i]);
          out[(done + i) * 2 + 1] = To_Short(pcm[ch > 1 ? 1 : 0][i]);
        }
      }
      done += int(got);
    }
    return done;
  }
};

// Ogg Opus through opusfile: always 48,000 frames a second.
struct Opus_Decoder : Sound_Decoder {
  Bytes bytes;
  OggOpusFile* file = nullptr;
  bool Open(Bytes b) {
    bytes = std::move(b);
    int error = 0;
    file = op_open_memory(bytes->data(), bytes->size(), &error);
    if (!file) return false;
    channels = std::min(op_channel_count(file, -1), 2);
    if (channels < 1) return false;
    rate = 48000;
    ogg_int64_t total = op_pcm_total(file, -1);
    total_frames = total >= 0 ? int64_t(total) : -1;
    return true;
  }
  ~Opus_Decoder() override {
    if (file) op_free(file);
  }
  int Read(int16_t* out, int frames) override {
    int done = 0;
    while (done < frames) {
      int got;
      if (channels == 2) {
        got = op_read_stereo(file, out + done * 2, (frames - done) * 2);
      } else {
        int li = 0;
        got = op_read(file, out + done, frames - done, &li);
        if (got > 0 && op_channel_count(file, li) != 1) return done ? done : -1;
      }
      if (got == OP_HOLE) continue;
      if (got < 0) return done ? done : -1;
      if (got == 0) break;
      done += got;
    }
    return done;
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

// WAV, AIFF, FLAC and the other forms of libsndfile, from memory.
struct Pcm_Decoder : Sound_Decoder {
  Memory_Reader in;
  SNDFILE* file = nullptr;
  int file_channels = 0;
  std::vector<int16_t> wide; // frames of a file with more than 2 channels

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
    return true;
  }
  ~Pcm_Decoder() override {
    if (file) sf_close(file);
  }
  int Read(int16_t* out, int frames) override {
    if (file_channels <= 2) {
      sf_count_t got = sf_readf_short(file, out, frames);
      return got < 0 ? -1 : int(got);
    }
    wide.resize(size_t(frames) * file_channels);
    sf_count_t got = sf_readf_short(file, wide.data(), frames);
    if (got < 0) return -1;
    for (sf_count_t i = 0; i < got; ++i) {
      out[i * 2] = wide[i * file_channels];
      out[i * 2 + 1] = wide[i * file_channels + 1];
    }
    return int(got);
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
    for (size_t i = 0; i + 8 <= scan; ++i) {
      if (std::memcmp(data + i, "OpusHead", 8) == 0) return Sound_Format::Opus;
      if (data[i] == 1 && std::memcmp(data + i + 1, "vorbis", 6) == 0) return Sound_Format::Vorbis;
    }
    return Sound_Format::Pcm; // Ogg FLAC and the like, if libsndfile reads them
  }
  if (std::memcmp(data, "MThd", 4) == 0) return Sound_Format::Unknown;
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
  case Sound_Format::Unknown: break;
  }
  return nullptr;
}
