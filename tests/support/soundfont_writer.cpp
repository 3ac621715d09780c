#include "support/soundfont_writer.h"

#include <cstdint>

namespace {

void Put16(std::string& s, uint32_t v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}

void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// A name field of 20 bytes, zero-padded.
void Put_Name(std::string& s, const std::string& name) {
  std::string field = name.substr(0, 19);
  field.resize(20, '\0');
  s += field;
}

// A RIFF chunk: the four-letter id, the size, the body padded to an even length.
std::string Chunk(const char* id, const std::string& body) {
  std::string s(id, 4);
  Put32(s, uint32_t(body.size()));
  s += body;
  if (body.size() % 2) s += '\0';
  return s;
}

std::string List(const char* kind, const std::string& body) {
  return Chunk("LIST", std::string(kind, 4) + body);
}

} // namespace

std::string Silent_Soundfont_Bytes() {
  constexpr uint32_t Frames = 64, Loop_Start = 8;
  constexpr uint32_t Padding = 46; // zero frames the format asks for after each sample
  std::string version;
  Put16(version, 2);
  Put16(version, 1);
  const std::string info = Chunk("ifil", version) + Chunk("isng", std::string("EMU8000\0", 8)) +
                           Chunk("INAM", std::string("silent\0\0", 8));
  const std::string samples(2 * (Frames + Padding), '\0'); // 16-bit frames
  // Each list of the preset data ends in a terminal record.
  std::string phdr, pbag, pgen, inst, ibag, igen, shdr;
  const std::string pmod(10, '\0'), imod(10, '\0');
  for (uint32_t i = 0; i < 2; ++i) {
    Put_Name(phdr, i == 0 ? "preset" : "EOP");
    Put16(phdr, 0); // preset number
    Put16(phdr, 0); // bank
    Put16(phdr, i); // its first zone
    Put32(phdr, 0); // library, genre, morphology
    Put32(phdr, 0);
    Put32(phdr, 0);
    Put16(pbag, i); // the zone's first generator
    Put16(pbag, 0); // and modulator
    Put_Name(inst, i == 0 ? "instrument" : "EOI");
    Put16(inst, i);
    Put16(ibag, i);
    Put16(ibag, 0);
  }
  Put16(pgen, 41); // the instrument
  Put16(pgen, 0);
  Put32(pgen, 0);
  Put16(igen, 53); // the sample
  Put16(igen, 0);
  Put32(igen, 0);
  for (uint32_t i = 0; i < 2; ++i) {
    const bool sample = i == 0;
    Put_Name(shdr, sample ? "silence" : "EOS");
    Put32(shdr, 0);                                // start
    Put32(shdr, sample ? Frames : 0);              // end
    Put32(shdr, sample ? Loop_Start : 0);          // loop start
    Put32(shdr, sample ? Frames - Loop_Start : 0); // loop end
    Put32(shdr, sample ? 22050 : 0);               // rate
    shdr += char(sample ? 60 : 0);                 // original key
    shdr += char(0);                               // correction
    Put16(shdr, 0);                                // link
    Put16(shdr, sample ? 1 : 0);                   // mono
  }
  const std::string pdta = Chunk("phdr", phdr) + Chunk("pbag", pbag) + Chunk("pmod", pmod) +
                           Chunk("pgen", pgen) + Chunk("inst", inst) + Chunk("ibag", ibag) +
                           Chunk("imod", imod) + Chunk("igen", igen) + Chunk("shdr", shdr);
  return Chunk("RIFF",
               "sfbk" + List("INFO", info) + List("sdta", Chunk("smpl", samples)) + List("pdta", pdta));
}
