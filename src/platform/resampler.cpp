/*
 * Reads source frames at a fractional position that moves on by a fixed step, and makes each
 * output frame from a cubic through four neighbours. Cubic_Step turns two rates into that step;
 * Cubic_Resample walks the source and hands the position back through `at`, so a later call can go
 * on from there. With GNU vectors mono runs four frames at a time and a scalar loop finishes the
 * rest; stereo is scalar throughout.
 */
#include "platform/resampler.h"

#include <cstring>

namespace {

// The fraction of a 32.32 position as a float in [0, 1): its top 24 bits,
// which a float holds exactly.
inline float Fraction(uint64_t t) { return float(uint32_t(t) >> 8) * (1.0f / 16777216.0f); }

// At f = 0 this is exactly x0 and at f = 1 it comes to x1, so neighbouring pieces join without a
// jump.
inline float Catmull_Rom(float xm1, float x0, float x1, float x2, float f) {
  return x0 +
         0.5f * f *
             (x1 - xm1 + f * (2.0f * xm1 - 5.0f * x0 + 4.0f * x1 - x2 + f * (3.0f * (x0 - x1) + x2 - xm1)));
}

#if defined(__GNUC__)
// Four mono output frames at once: the taps are gathered by hand, the
// polynomial runs on four lanes.
typedef float Lanes __attribute__((vector_size(16)));

// Must stay the same formula as the scalar one, since one mono sound passes from this to that
// within a call.
inline Lanes Catmull_Rom(Lanes xm1, Lanes x0, Lanes x1, Lanes x2, Lanes f) {
  return x0 +
         0.5f * f *
             (x1 - xm1 + f * (2.0f * xm1 - 5.0f * x0 + 4.0f * x1 - x2 + f * (3.0f * (x0 - x1) + x2 - xm1)));
}
#endif

} // namespace

// Rounded down to 1/2^32 of a frame: 22050 to 44100 gives 0x80000000, half a frame. A rate of zero
// or less steps one to one.
uint64_t Cubic_Step(int source_rate, int target_rate) {
  if (source_rate <= 0 || target_rate <= 0) return CUBIC_ONE;
  return (uint64_t(source_rate) << 32) / uint64_t(target_rate);
}

int Cubic_Resample(const float* src, int frames, int channels, uint64_t& at, uint64_t step, float* out,
                   int n) {
  // The four taps need four frames; this also keeps `limit` from going negative before its cast.
  if (frames < CUBIC_BEFORE + CUBIC_AFTER + 1 || n <= 0) return 0;
  // Positions below `limit` have both after-frames inside the source.
  const uint64_t limit = uint64_t(frames - CUBIC_AFTER) << 32;
  uint64_t t = at;
  int produced = 0;
  if (channels == 1) {
#if defined(__GNUC__)
    // The fourth position is the farthest, so testing it covers all four.
    while (produced + 4 <= n && t + 3 * step < limit) {
      const float* p0 = src + (t >> 32);
      const float* p1 = src + ((t + step) >> 32);
      const float* p2 = src + ((t + 2 * step) >> 32);
      const float* p3 = src + ((t + 3 * step) >> 32);
      Lanes xm1 = {p0[-1], p1[-1], p2[-1], p3[-1]};
      Lanes x0 = {p0[0], p1[0], p2[0], p3[0]};
      Lanes x1 = {p0[1], p1[1], p2[1], p3[1]};
      Lanes x2 = {p0[2], p1[2], p2[2], p3[2]};
      Lanes f = {Fraction(t), Fraction(t + step), Fraction(t + 2 * step), Fraction(t + 3 * step)};
      Lanes y = Catmull_Rom(xm1, x0, x1, x2, f);
      // `out` need not be aligned for a vector.
      std::memcpy(out + produced, &y, sizeof y);
      produced += 4;
      t += 4 * step;
    }
#endif
    for (; produced < n && t < limit; ++produced, t += step) {
      const float* p = src + (t >> 32);
      out[produced] = Catmull_Rom(p[-1], p[0], p[1], p[2], Fraction(t));
    }
  } else {
    for (; produced < n && t < limit; ++produced, t += step) {
      // Interleaved frames: even offsets from p are the left taps, odd ones the right.
      const float* p = src + (t >> 32) * 2;
      float f = Fraction(t);
      out[produced * 2] = Catmull_Rom(p[-2], p[0], p[2], p[4], f);
      out[produced * 2 + 1] = Catmull_Rom(p[-1], p[1], p[3], p[5], f);
    }
  }
  // With 4 frames, `at` 1.0 and a step of 0.5, frames come from 1.0 and 1.5 and `at` is left at
  // 2.0, the limit.
  at = t;
  return produced;
}
