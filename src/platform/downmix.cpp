/*
 * Turns a decoded track's channel count and order into speaker positions, those into a left and a
 * right gain per channel, and applies the gains to interleaved samples. The mix takes its layout
 * from the caller, so the layout array must be filled before the gains or the mix are asked for.
 * Nothing is kept between calls, so a track may be mixed in blocks of any length.
 */
#include "platform/downmix.h"

#include <algorithm>

namespace {

constexpr float Minus_3_dB = 0.70710678f;

} // namespace

void Speaker_Layout(Channel_Order order, int channels, Speaker* out) {
  using S = Speaker;
  // Layouts of 1 to 8 channels, indexed by the channel count.
  static constexpr S vorbis[9][8] = {
      {},
      {S::Front_Centre},
      {S::Front_Left, S::Front_Right},
      {S::Front_Left, S::Front_Centre, S::Front_Right},
      {S::Front_Left, S::Front_Right, S::Back_Left, S::Back_Right},
      {S::Front_Left, S::Front_Centre, S::Front_Right, S::Back_Left, S::Back_Right},
      {S::Front_Left, S::Front_Centre, S::Front_Right, S::Back_Left, S::Back_Right, S::Low_Frequency},
      {S::Front_Left, S::Front_Centre, S::Front_Right, S::Side_Left, S::Side_Right, S::Back_Centre,
       S::Low_Frequency},
      {S::Front_Left, S::Front_Centre, S::Front_Right, S::Side_Left, S::Side_Right, S::Back_Left,
       S::Back_Right, S::Low_Frequency},
  };
  static constexpr S wave[9][8] = {
      {},
      {S::Front_Centre},
      {S::Front_Left, S::Front_Right},
      {S::Front_Left, S::Front_Right, S::Front_Centre},
      {S::Front_Left, S::Front_Right, S::Back_Left, S::Back_Right},
      {S::Front_Left, S::Front_Right, S::Front_Centre, S::Back_Left, S::Back_Right},
      {S::Front_Left, S::Front_Right, S::Front_Centre, S::Low_Frequency, S::Back_Left, S::Back_Right},
      {S::Front_Left, S::Front_Right, S::Front_Centre, S::Low_Frequency, S::Back_Centre, S::Side_Left,
       S::Side_Right},
      {S::Front_Left, S::Front_Right, S::Front_Centre, S::Low_Frequency, S::Back_Left, S::Back_Right,
       S::Side_Left, S::Side_Right},
  };
  const auto& table = order == Channel_Order::Vorbis ? vorbis : wave;
  for (int c = 0; c < channels; ++c) {
    // The tables end at 8 channels, so a larger count must not index them.
    if (channels <= 8)
      out[c] = table[channels][c];
    else
      out[c] = c == 0 ? S::Front_Left : c == 1 ? S::Front_Right : S::Unknown;
  }
}

void Downmix_Gains(const Speaker* layout, int channels, float* left, float* right) {
  float left_sum = 0, right_sum = 0;
  for (int c = 0; c < channels; ++c) {
    float l = 0, r = 0;
    switch (layout[c]) {
    case Speaker::Front_Left: l = 1; break;
    case Speaker::Front_Right: r = 1; break;
    case Speaker::Back_Left:
    case Speaker::Side_Left: l = Minus_3_dB; break;
    case Speaker::Back_Right:
    case Speaker::Side_Right: r = Minus_3_dB; break;
    case Speaker::Low_Frequency: break;
    case Speaker::Front_Centre:
    case Speaker::Back_Centre:
    case Speaker::Unknown: l = r = Minus_3_dB; break;
    }
    left[c] = l, right[c] = r;
    left_sum += l, right_sum += r;
  }
  // The floor of 1 keeps quiet layouts from being boosted and avoids dividing by zero when only
  // the low-frequency channel is present. Stereo keeps its gains of 1; with 5.1 each side sums to
  // 1 + 0.707 + 0.707 = 2.414, so every gain is multiplied by about 0.414.
  float scale = 1.0f / std::max({1.0f, left_sum, right_sum});
  for (int c = 0; c < channels; ++c) left[c] *= scale, right[c] *= scale;
}

void Downmix_To_Stereo(const float* in, int frames, const Speaker* layout, int channels, float* out) {
  float left[64], right[64];
  int heard = std::clamp(channels, 0, 64); // channels past 64 are not heard
  Downmix_Gains(layout, heard, left, right);
  // The step is the full channel count, not the heard one, so wider frames stay aligned.
  for (int i = 0; i < frames; ++i, in += channels) {
    float l = 0, r = 0;
    for (int c = 0; c < heard; ++c) l += in[c] * left[c], r += in[c] * right[c];
    // Written only after the whole frame is read, so with two or more channels the output may
    // overwrite the input in place; mono would lose unread samples.
    out[2 * i] = l, out[2 * i + 1] = r;
  }
}
