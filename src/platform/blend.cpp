// The blend kernels: one row of source pixels onto one row of a target, by the
// rules written in graph.h.
#include <algorithm>
#include <cstring>

#include <emmintrin.h>
#include <immintrin.h>

#include "platform/graph_internal.h"

namespace {

inline uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// d := s + d * (1 - sa), one pixel.
inline uint32_t Over(uint32_t s, uint32_t d) {
  // Colours are premultiplied: no channel of s may exceed its alpha. The final addition then stays
  // within 255 per channel, since s gives at most sa and the target at most 255 - sa. A larger
  // channel would carry into its neighbour.
  uint32_t sa = s >> 24;
  if (sa == 255) return s;
  if (sa == 0) return d;
  uint32_t k = 255 - sa;
  // Two channels per 32-bit lane: (x * k + 128) / 255, rounded.
  uint32_t rb = (d & 0x00FF00FFu) * k + 0x00800080u;
  // Adding the high byte before the shift turns a division by 256 into a rounded one by 255. For d
  // = 200 and k = 127: 25400 + 128 = 25528, plus 99 is 25627, shifted gives 100. A lane peaks at
  // 65407, so it never spills into the other.
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  uint32_t ag = ((d >> 8) & 0x00FF00FFu) * k + 0x00800080u;
  // Alpha and green were moved down by 8 for the multiplication, so their results already sit in
  // the right bytes once masked and need no shift back.
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return s + (rb | ag);
}

// All four channels times p / 255.
inline uint32_t Scale(uint32_t s, uint32_t p) {
  // Scaling alpha along with the colours keeps the pixel premultiplied, so the result can go
  // straight into Over.
  uint32_t rb = (s & 0x00FF00FFu) * p + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  uint32_t ag = ((s >> 8) & 0x00FF00FFu) * p + 0x00800080u;
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return rb | ag;
}

// The source pixel after the transparency flag and the brightness.
inline uint32_t Prepare(uint32_t s, const Blend_Params& bp) {
  // The alpha is forced before the brightness is applied, and the brightness leaves it alone.
  // Modes that look at the alpha therefore see an opaque pixel when transparency is off.
  if (!bp.trans) s |= 0xFF000000u;
  if (bp.bright_r != 255 || bp.bright_g != 255 || bp.bright_b != 255)
    s = Pack(s >> 24, Mul_255((s >> 16) & 255, bp.bright_r), Mul_255((s >> 8) & 255, bp.bright_g),
             Mul_255(s & 255, bp.bright_b));
  return s;
}

inline uint32_t Blend_One(uint32_t s, uint32_t d, const Blend_Params& bp) {
  const uint32_t p = uint32_t(bp.param);
  switch (bp.mode) {
  // Mode 0 ignores param, unlike the default branch, which scales the pixel by it first.
  case 0: return Over(s, d);
  // Adds and clamps at 255: target 200 plus source 100 at full param gives 255. The source alpha
  // needs no factor of its own because the colours already contain it. The target's alpha is kept.
  case 2: {
    uint32_t r = std::min(255u, ((d >> 16) & 255) + Mul_255((s >> 16) & 255, p));
    uint32_t g = std::min(255u, ((d >> 8) & 255) + Mul_255((s >> 8) & 255, p));
    uint32_t b = std::min(255u, (d & 255) + Mul_255(s & 255, p));
    return Pack(d >> 24, r, g, b);
  }
  case 3: {
    // Stops at 0 instead of wrapping around: target 50 minus source 100 gives 0.
    auto sub = [](uint32_t x, uint32_t y) { return x > y ? x - y : 0u; };
    uint32_t r = sub((d >> 16) & 255, Mul_255((s >> 16) & 255, p));
    uint32_t g = sub((d >> 8) & 255, Mul_255((s >> 8) & 255, p));
    uint32_t b = sub(d & 255, Mul_255(s & 255, p));
    return Pack(d >> 24, r, g, b);
  }
  case 10: {
    uint32_t sa = s >> 24;
    // The inverse of a premultiplied channel is alpha minus channel, not 255 minus channel. With
    // alpha 128 and red 100 it is 28; 155 would exceed the alpha and break the rule Over depends
    // on.
    uint32_t inv = Pack(sa, sa - ((s >> 16) & 255), sa - ((s >> 8) & 255), sa - (s & 255));
    return Over(p == 255 ? inv : Scale(inv, p), d);
  }
  case 11: {
    // Multiplies the target by the source, weighted by alpha and param. At full param an opaque
    // white pixel gives keep 0 and factor 255, which leaves the target as it is; opaque black
    // gives factor 0 and a black target.
    uint32_t keep = 255 - Mul_255(s >> 24, p);
    uint32_t r = Mul_255((d >> 16) & 255, keep + Mul_255((s >> 16) & 255, p));
    uint32_t g = Mul_255((d >> 8) & 255, keep + Mul_255((s >> 8) & 255, p));
    uint32_t b = Mul_255(d & 255, keep + Mul_255(s & 255, p));
    return Pack(d >> 24, r, g, b);
  }
  // Mode 1 and any mode without a case of its own. The scaling is skipped at 255, where it would
  // change nothing.
  default: return Over(p == 255 ? s : Scale(s, p), d);
  }
}

// x * k / 255 per 16-bit lane, rounded (k and x 0..255): with t = x * k + 128,
// (t + (t >> 8)) >> 8 equals t * 257 >> 16 for every 16-bit t.
inline __m128i Mul_255_Epi16(__m128i x, __m128i k) {
  // The high-half multiply has to be the unsigned one: t reaches 65153, which a signed multiply
  // would take as negative. For x = 200 and k = 127, t is 25528 and the result 100, the same as in
  // Over.
  return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(x, k), _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

// Four pixels of OVER.
inline __m128i Over_4(__m128i s, __m128i d) {
  const __m128i zero = _mm_setzero_si128();
  // Widened to 16 bits, a pixel is the words blue, green, red, alpha. Copying word 3 over all
  // four, in the low and the high half, gives every channel its own pixel's alpha.
  __m128i a_lo = _mm_shufflelo_epi16(_mm_unpacklo_epi8(s, zero), _MM_SHUFFLE(3, 3, 3, 3));
  a_lo = _mm_shufflehi_epi16(a_lo, _MM_SHUFFLE(3, 3, 3, 3));
  __m128i a_hi = _mm_shufflelo_epi16(_mm_unpackhi_epi8(s, zero), _MM_SHUFFLE(3, 3, 3, 3));
  a_hi = _mm_shufflehi_epi16(a_hi, _MM_SHUFFLE(3, 3, 3, 3));
  __m128i k_lo = _mm_sub_epi16(_mm_set1_epi16(255), a_lo), k_hi = _mm_sub_epi16(_mm_set1_epi16(255), a_hi);
  __m128i d_lo = Mul_255_Epi16(_mm_unpacklo_epi8(d, zero), k_lo);
  __m128i d_hi = Mul_255_Epi16(_mm_unpackhi_epi8(d, zero), k_hi);
  // The byte addition wraps rather than saturates and so relies on premultiplied source pixels, as
  // Over does.
  return _mm_add_epi8(s, _mm_packus_epi16(d_lo, d_hi));
}

// Sixteen-byte groups of OVER; returns how many pixels were done.
int Over_Row_Sse2(uint32_t* dst, const uint32_t* src, int n) {
  int i = 0;
  const __m128i alpha_mask = _mm_set1_epi32(int(0xFF000000u));
  // Takes whole groups of four only and leaves up to three pixels to the caller, who continues at
  // the returned index.
  for (; i + 4 <= n; i += 4) {
    __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    __m128i a = _mm_and_si128(s, alpha_mask);
    // An opaque group is stored as it is, and a clear one below is skipped without reading the
    // target. Mixed groups need no special case: alpha 255 gives factor 0, and alpha 0 gives
    // factor 255, which returns the target unchanged.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, alpha_mask)) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
      continue;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_setzero_si128())) == 0xFFFF) continue;
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), Over_4(s, d));
  }
  return i;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PLAYER_HAVE_AVX2_PATH 1

// The attribute allows AVX2 instructions in this function alone, while the rest of the file is
// built for the general target. It may run only after Has_Avx2 has returned true, otherwise the
// processor can stop on an illegal instruction.
__attribute__((target("avx2"))) int Over_Row_Avx2(uint32_t* dst, const uint32_t* src, int n) {
  int i = 0;
  const __m256i alpha_mask = _mm256_set1_epi32(int(0xFF000000u));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i c255 = _mm256_set1_epi16(255), c128 = _mm256_set1_epi16(128), c257 = _mm256_set1_epi16(257);
  // Broadcasts each pixel's alpha word over its four channel words.
  const __m256i alpha_shuffle = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7,
                                                 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  for (; i + 8 <= n; i += 8) {
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    __m256i a = _mm256_and_si256(s, alpha_mask);
    // All 32 mask bits set read as -1 in a signed int, the counterpart of 0xFFFF in the four-pixel
    // version.
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, alpha_mask)) == -1) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), s);
      continue;
    }
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, zero)) == -1) continue;
    __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    // Unpacking works within each 128-bit half, so s_lo holds pixels 0, 1, 4, 5 and s_hi holds 2,
    // 3, 6, 7. The pack at the end works by halves too and restores the order.
    __m256i s_lo = _mm256_unpacklo_epi8(s, zero), s_hi = _mm256_unpackhi_epi8(s, zero);
    __m256i k_lo = _mm256_sub_epi16(c255, _mm256_shuffle_epi8(s_lo, alpha_shuffle));
    __m256i k_hi = _mm256_sub_epi16(c255, _mm256_shuffle_epi8(s_hi, alpha_shuffle));
    __m256i t_lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), k_lo), c128);
    __m256i t_hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), k_hi), c128);
    t_lo = _mm256_mulhi_epu16(t_lo, c257);
    t_hi = _mm256_mulhi_epu16(t_hi, c257);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                        _mm256_add_epi8(s, _mm256_packus_epi16(t_lo, t_hi)));
  }
  return i;
}

bool Has_Avx2() {
  // A function-local static: the processor is queried on the first call and the answer reused
  // afterwards.
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// Rows of OVER: the processor is asked once, each row's last few pixels one by one.
__attribute__((target("avx2"))) void Over_Rows_Avx2(uint32_t* dst, std::ptrdiff_t dst_pitch,
                                                    const uint32_t* src, std::ptrdiff_t src_pitch, int n,
                                                    int rows) {
  for (int j = 0; j < rows; ++j, dst += dst_pitch, src += src_pitch) {
    int i = Over_Row_Avx2(dst, src, n);
    for (; i < n; ++i) dst[i] = Over(src[i], dst[i]);
  }
}
#endif

// Rows of one mode, chosen once per row so that the pixel loop has no branches
// on the drawing state.
template <int Mode, bool Bright>
void Blend_Row_Mode(uint32_t* dst, const uint32_t* src, int n, const Blend_Params& bp, const uint8_t* mask) {
  const bool trans = bp.trans;
  const uint32_t p = uint32_t(bp.param);
  for (int i = 0; i < n; ++i) {
    // A nonzero mask byte protects the target pixel; a null mask protects none.
    if (mask && mask[i]) continue;
    uint32_t s = trans ? src[i] : src[i] | 0xFF000000u;
    if constexpr (Bright) s = Prepare(s, bp);
    uint32_t sa = s >> 24;
    // Tested for the alpha alone, so colour left in a clear pixel is not added or subtracted. Mode
    // 0 is exempt because Over already returns the target for alpha 0.
    if (sa == 0 && Mode != 0) continue; // a clear pixel changes nothing in any mode
    uint32_t d = dst[i];
    if constexpr (Mode == 11) {
      uint32_t keep = 255 - Mul_255(sa, p);
      dst[i] = Pack(d >> 24, Mul_255((d >> 16) & 255, keep + Mul_255((s >> 16) & 255, p)),
                    Mul_255((d >> 8) & 255, keep + Mul_255((s >> 8) & 255, p)),
                    Mul_255(d & 255, keep + Mul_255(s & 255, p)));
    } else if constexpr (Mode == 10) {
      // Inverts three channels with one subtraction. For 0x80642010 that is 0x808080 - 0x642010 =
      // 0x1C6070. No byte borrows from the next as long as each channel is at most the alpha.
      uint32_t inv = (s & 0xFF000000u) | ((sa * 0x010101u) - (s & 0xFFFFFFu));
      dst[i] = Over(p == 255 ? inv : Scale(inv, p), d);
    } else if constexpr (Mode == 1) {
      dst[i] = Over(p == 255 ? s : Scale(s, p), d);
    } else if constexpr (Mode == 0) {
      dst[i] = Over(s, d);
    } else {
      // Modes 2 and 3 arrive here. Setting the mode to the template constant lets the switch in
      // Blend_One be resolved when it is inlined.
      Blend_Params fixed = bp;
      fixed.mode = Mode;
      dst[i] = Blend_One(s, d, fixed);
    }
  }
}

} // namespace

uint32_t Blend_Pixel(uint32_t s, uint32_t d, const Blend_Params& bp) {
  // Prepared first, because with transparency off a clear source pixel becomes opaque and must
  // then be drawn.
  s = Prepare(s, bp);
  return s >> 24 == 0 ? d : Blend_One(s, d, bp); // a clear pixel changes nothing in any mode
}

void Fill_Row(uint32_t* dst, int n, uint32_t value) {
  int i = 0;
  const __m128i v = _mm_set1_epi32(int(value));
  for (; i + 8 <= n; i += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 4), v);
  }
  for (; i < n; ++i) dst[i] = value;
}

// Pitches count pixels, not bytes. The source alpha is replaced by 255 and nothing is blended, so
// this fits only where the source counts as opaque.
void Copy_Opaque_Rows(uint32_t* dst, std::ptrdiff_t dst_pitch, const uint32_t* src, std::ptrdiff_t src_pitch,
                      int n, int rows) {
  const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
  for (int j = 0; j < rows; ++j, dst += dst_pitch, src += src_pitch) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 4));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(a, alpha));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 4), _mm_or_si128(b, alpha));
    }
    for (; i < n; ++i) dst[i] = src[i] | 0xFF000000u;
  }
}

// The OVER kernels follow the chosen path like every other kernel.
static bool Over_With_Avx2() {
#ifdef PLAYER_HAVE_AVX2_PATH
  // Every path setting other than Plain and Sse2 permits AVX2, but only if the processor has it.
  return Kernel_Path_Now != Kernel_Path::Plain && Kernel_Path_Now != Kernel_Path::Sse2 && Has_Avx2();
#else
  return false;
#endif
}

void Over_Rows(uint32_t* dst, std::ptrdiff_t dst_pitch, const uint32_t* src, std::ptrdiff_t src_pitch, int n,
               int rows) {
#ifdef PLAYER_HAVE_AVX2_PATH
  // Decides once for the whole block, so the choice is not repeated per row.
  if (Over_With_Avx2()) return Over_Rows_Avx2(dst, dst_pitch, src, src_pitch, n, rows);
#endif
  for (int j = 0; j < rows; ++j) Over_Row(dst + j * dst_pitch, src + j * src_pitch, n);
}

void Over_Row(uint32_t* dst, const uint32_t* src, int n) {
  int i = 0;
#ifdef PLAYER_HAVE_AVX2_PATH
  if (Over_With_Avx2()) i = Over_Row_Avx2(dst, src, n);
#endif
  // Continues where the wider kernel stopped, hence the shifted pointers and the +=. With n = 15
  // on the AVX2 path, 8 pixels are done there, 4 here and 3 singly below. The Plain path does all
  // of them singly.
  if (Kernel_Path_Now != Kernel_Path::Plain) i += Over_Row_Sse2(dst + i, src + i, n - i);
  for (; i < n; ++i) dst[i] = Over(src[i], dst[i]);
}

void Blend_Row(uint32_t* dst, const uint32_t* src, int n, const Blend_Params& bp, const uint8_t* mask) {
  bool bright = bp.bright_r != 255 || bp.bright_g != 255 || bp.bright_b != 255;
  if (!mask && bp.Plain_Over()) return Over_Row(dst, src, n);
  if (!mask) {
    // With transparency off and full brightness every source pixel is opaque, so mode 0 comes down
    // to a copy. The pitches can be 0 because there is one row.
    if (bp.mode == 0 && !bp.trans && !bright) return Copy_Opaque_Rows(dst, 0, src, 0, n, 1);
    // The vector kernel reports how many pixels from the left it finished, and the loops below
    // take the rest. The mask needs no such step, since it is null on this path.
    int done = Blend_Row_Vector(dst, src, n, bp);
    dst += done, src += done, n -= done;
  }
  switch (bp.mode) {
  case 0:
    return bright ? Blend_Row_Mode<0, true>(dst, src, n, bp, mask)
                  : Blend_Row_Mode<0, false>(dst, src, n, bp, mask);
  case 2:
    return bright ? Blend_Row_Mode<2, true>(dst, src, n, bp, mask)
                  : Blend_Row_Mode<2, false>(dst, src, n, bp, mask);
  case 3:
    return bright ? Blend_Row_Mode<3, true>(dst, src, n, bp, mask)
                  : Blend_Row_Mode<3, false>(dst, src, n, bp, mask);
  case 10:
    return bright ? Blend_Row_Mode<10, true>(dst, src, n, bp, mask)
                  : Blend_Row_Mode<10, false>(dst, src, n, bp, mask);
  case 11:
    return bright ? Blend_Row_Mode<11, true>(dst, src, n, bp, mask)
                  : Blend_Row_Mode<11, false>(dst, src, n, bp, mask);
  // Unknown modes end up in the mode 1 loop, in agreement with the default branch of Blend_One.
  default:
    return bright ? Blend_Row_Mode<1, true>(dst, src, n, bp, mask)
                  : Blend_Row_Mode<1, false>(dst, src, n, bp, mask);
  }
}

void Blend_Row_Solid(uint32_t* dst, uint32_t colour, int n, const Blend_Params& bp, const uint8_t* mask) {
  uint32_t s = Prepare(colour | 0xFF000000u, bp);
  // The prepared colour is always opaque, so drawing it over anything gives the colour itself and
  // a fill yields the same result.
  if (!mask && (bp.mode == 0 || (bp.mode == 1 && bp.param == 255))) return Fill_Row(dst, n, s);
  // With a mask the vector kernel is left out and each pixel is tested and blended singly.
  int i = mask ? 0 : Blend_Solid_Vector(dst, s, n, bp);
  for (; i < n; ++i) {
    if (mask && mask[i]) continue;
    dst[i] = Blend_One(s, dst[i], bp);
  }
}

void Blend_Row_Coverage(uint32_t* dst, uint32_t colour, const uint8_t* coverage, int n,
                        const Blend_Params& bp, const uint8_t* mask) {
  uint32_t s = Prepare(colour | 0xFF000000u, bp);
  int i = 0;
  if (!mask && (bp.mode == 0 || (bp.mode == 1 && bp.param == 255))) {
    // The plain case, four pixels at a time: clear groups are skipped, full ones written.
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(s)), zero);
    const __m128i solid = _mm_set1_epi32(int(s));
    for (; i + 4 <= n; i += 4) {
      uint32_t c4;
      // Copied through memcpy because the coverage bytes need not be aligned for a 32-bit read.
      std::memcpy(&c4, coverage + i, 4);
      if (c4 == 0) continue;
      if (c4 == 0xFFFFFFFFu) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), solid);
        continue;
      }
      __m128i c = _mm_cvtsi32_si128(int(c4));
      // Two unpackings repeat each byte four times: coverage bytes 1, 2, 3, 4 become 1111 2222
      // 3333 4444, one group for each pixel.
      c = _mm_unpacklo_epi8(c, c);
      c = _mm_unpacklo_epi16(c, c); // each coverage byte over its pixel's four channels
      // Coverage scales all four channels of the opaque colour, which yields premultiplied pixels
      // ready for Over_4. Opaque red 0xFFFF0000 at coverage 128 becomes 0x80800000.
      __m128i src = _mm_packus_epi16(Mul_255_Epi16(colour16, _mm_unpacklo_epi8(c, zero)),
                                     Mul_255_Epi16(colour16, _mm_unpackhi_epi8(c, zero)));
      __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), Over_4(src, d));
    }
  }
  Blend_Params with_alpha = bp;
  with_alpha.trans = true;
  // Handles the last up to three pixels of the plain case, and the whole row for a mask or any
  // other mode.
  for (; i < n; ++i) {
    uint32_t c = coverage[i];
    if (c == 0 || (mask && mask[i])) continue;
    // Full coverage uses the colour unscaled; partial coverage becomes the alpha of the pixel, so
    // the blend mode treats edges like half-transparent source pixels.
    dst[i] = Blend_One(c == 255 ? s : Scale(s, c), dst[i], with_alpha);
  }
}
