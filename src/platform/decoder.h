// Decoders of sound file images behind one pull interface: Ogg Vorbis, Ogg
// Opus, MP3, Ogg FLAC and the PCM forms of libsndfile. Every decoder gives
// 16-bit samples, interleaved, in one or two channels, by one rule: a mono
// file stays mono; a file of three or more channels is mixed down to stereo
// by Downmix_To_Stereo (downmix.h), its speakers found from the format's
// channel order (Vorbis and Opus put the centre between the front pair; WAV
// and FLAC, native or in Ogg, keep the WAV order) or from the file's own
// channel map where it has one (a WAV channel mask, a CAF layout). A chained Ogg
// file plays at its first link's rate and channels, each later link
// converted from its own: a mono link in both ears, a stereo link (or one
// mixed down to stereo) in a mono file as the mean of its pair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

enum class Sound_Format { Unknown, Vorbis, Opus, Mp3, Pcm, Ogg_Flac };

// The format of a file image, from its first bytes.
Sound_Format Sound_Detect_Format(const uint8_t* data, size_t size);

struct Sound_Decoder {
  int rate = 0;              // the file's own frames a second
  int channels = 0;          // 1 or 2
  int64_t total_frames = -1; // -1 when the file does not say
  virtual ~Sound_Decoder() = default;
  // Decodes up to `frames` frames into `out` (channels × frames shorts).
  // Gives the frames written; 0 at the end; -1 on damaged data.
  virtual int Read(int16_t* out, int frames) = 0;
};

// Opens a decoder over the image; it keeps `bytes` alive while it reads.
// Gives null when the format is not known or the header is damaged.
std::unique_ptr<Sound_Decoder> Sound_Decoder_Open(std::shared_ptr<const std::vector<uint8_t>> bytes);
