// Sound decoding of untrusted bytes: every format through one entry, and the
// standard-MIDI-file reader.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_seeds.h"
#include "platform/decoder.h"
#include "platform/midi_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
  if (auto d = Sound_Decoder_Open(bytes)) {
    std::vector<int16_t> buf(4096 * 2);
    int64_t total = 0;
    while (total < (int64_t(1) << 22)) { // a bound on what one input may decode
      int got = d->Read(buf.data(), 4096);
      if (got <= 0) break;
      total += got;
    }
  }
  Midi_Song song;
  Midi_Song_Read(data, size, song);
  return 0;
}

std::vector<std::string> Fuzz_Seeds() {
  // A WAV of 8 mono frames at 8 kHz.
  std::string wav = "RIFF";
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) wav += char(v >> (8 * i));
  };
  u32(36 + 16);
  wav += "WAVEfmt ";
  u32(16);
  wav += std::string("\x01\x00\x01\x00", 4);
  u32(8000);
  u32(16000);
  wav += std::string("\x02\x00\x10\x00", 4);
  wav += "data";
  u32(16);
  for (int i = 0; i < 8; ++i) wav += std::string{char(i * 16), char(i)};
  // A format-0 MIDI file: tempo, a note in running status, controller 111, a SysEx.
  std::string track = {0,          char(0xFF), 0x51, 3, 0x07,       char(0xA1), 0x20, 0,
                       char(0x90), 60,         100,  0, char(0xB0), 111,        0,    0x60,
                       char(0xB0), 7,          100,  0, char(0xF0), 2,          1,    char(0xF7),
                       0x30,       60,         0,    0, char(0xFF), 0x2F,       0};
  std::string midi = std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0", 21) + char(track.size()) + track;
  // The same song in a RIFF MIDI file.
  std::string rmid = "RIFF";
  auto le32 = [](std::string& to, uint32_t v) {
    for (int i = 0; i < 4; ++i) to += char(v >> (8 * i));
  };
  le32(rmid, uint32_t(4 + 8 + midi.size() + midi.size() % 2));
  rmid += "RMIDdata";
  le32(rmid, uint32_t(midi.size()));
  rmid += midi;
  if (midi.size() % 2) rmid += '\0';
  // An Ogg page whose packet is neither Vorbis, Opus nor FLAC: refused as
  // an unknown format (it once went to libsndfile, which leaked on it).
  std::string ogg = std::string("OggS\0\2", 6) + std::string(8, '\0') + std::string("\1\0\0\0", 4) +
                    std::string(8, '\0') + std::string("\1\x1E", 2) + std::string(30, '\x55');
  // The same WAV with a list chunk before its data, claiming 0xFFFFFF5A
  // bytes and holding an entry of -8 bytes, which points back at itself (the
  // sound library once read it for ever); and with the list of its own size.
  auto with_list = [&](uint32_t list_size) {
    std::string list = "LIST";
    le32(list, list_size);
    list += "INFOzzzz";
    le32(list, 0xFFFFFFF8);
    list += std::string(12, '\0');
    std::string w = wav.substr(0, 36) + list + wav.substr(36);
    std::string form;
    le32(form, uint32_t(w.size() - 8));
    return w.replace(4, 4, form);
  };
  return {wav, midi, rmid, ogg, with_list(0xFFFFFF5A), with_list(24)};
}
