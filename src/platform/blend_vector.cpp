// The vector kernels of the compositor: blends of every mode with brightness,
// solid colours, the sampling loops of affine draws (nearest and bilinear)
// and the colour filters and the blur, four pixels at a time with SSE2 and
// eight with AVX2.
// The kernels themselves are written once, in blend_vector.inc and
// filter_vector.inc; the samplers differ per width.
#include <algorithm>
#include <cstring>
#include <new>

#include <immintrin.h>

#include "platform/graph_internal.h"

// Kernel helpers that must be inlined into their loops.
#define PLAYER_INLINE inline __attribute__((always_inline))
#define PLAYER_INLINE_LAMBDA __attribute__((always_inline))

namespace {

namespace sse2 {

using Vec = __m128i;
constexpr int Lanes = 4;

inline Vec Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint32_t* p, Vec v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline Vec Zero() { return _mm_setzero_si128(); }
// The first `count` (0..Lanes) pixels; the rest of a loaded group is 0.
inline Vec Load_First(const uint32_t* p, int count) {
  alignas(16) uint32_t group[Lanes] = {};
  std::memcpy(group, p, std::size_t(count) * 4);
  return Load(group);
}
inline void Store_First(uint32_t* p, Vec v, int count) {
  alignas(16) uint32_t group[Lanes];
  Store(group, v);
  std::memcpy(p, group, std::size_t(count) * 4);
}
inline Vec Set32(uint32_t v) { return _mm_set1_epi32(int(v)); }
inline Vec Set16(int v) { return _mm_set1_epi16(short(v)); }
inline Vec Set64_16(int a, int b, int c, int d) {
  return _mm_setr_epi16(short(a), short(b), short(c), short(d), short(a), short(b), short(c), short(d));
}
inline Vec Lo8(Vec v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
inline Vec Hi8(Vec v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
inline Vec Pack16(Vec lo, Vec hi) { return _mm_packus_epi16(lo, hi); }
inline Vec Mul16(Vec a, Vec b) { return _mm_mullo_epi16(a, b); }
inline Vec MulHi16(Vec a, Vec b) { return _mm_mulhi_epu16(a, b); }
inline Vec Add16(Vec a, Vec b) { return _mm_add_epi16(a, b); }
inline Vec Sub16(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
inline Vec Add8(Vec a, Vec b) { return _mm_add_epi8(a, b); }
inline Vec Sub8(Vec a, Vec b) { return _mm_sub_epi8(a, b); }
inline Vec Adds8(Vec a, Vec b) { return _mm_adds_epu8(a, b); }
inline Vec Subs8(Vec a, Vec b) { return _mm_subs_epu8(a, b); }
inline Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
inline Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
template <int N> inline Vec Srl16(Vec v) { return _mm_srli_epi16(v, N); }
template <int N> inline Vec Srl32(Vec v) { return _mm_srli_epi32(v, N); }
template <int N> inline Vec Sll32(Vec v) { return _mm_slli_epi32(v, N); }
// Each pixel's alpha word over its four channel words.
inline Vec Alpha16(Vec v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF); }
// The alpha of each pixel of Lo8(v) / Hi8(v) in its four words.
inline Vec Alpha_Lo16(Vec v) { return Alpha16(Lo8(v)); }
inline Vec Alpha_Hi16(Vec v) { return Alpha16(Hi8(v)); }
inline bool All_Clear(Vec s) {
  return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(s, 24), _mm_setzero_si128())) == 0xFFFF;
}
// Pixels of alpha 0 become 0 (a clear pixel changes nothing in any mode).
inline Vec Clear_Where_Transparent(Vec s) {
  return _mm_andnot_si128(_mm_cmpeq_epi32(_mm_srli_epi32(s, 24), _mm_setzero_si128()), s);
}

// Samples of `count` (1..Lanes) steps; the lanes after them repeat the last.
PLAYER_INLINE Vec Sample_Nearest(const Mapped_Source& m, int64_t x, int64_t y, int count) {
  uint32_t p[4];
  for (int k = 0; k < 4; ++k, x += k < count ? m.ux : 0, y += k < count ? m.uy : 0)
    p[k] = m.pixels[((y - 1) >> 16) * m.pitch + ((x - 1) >> 16)];
  return _mm_setr_epi32(int(p[0]), int(p[1]), int(p[2]), int(p[3]));
}

// The four channels of one bilinear sample as 32-bit lanes; `p` is the top
// left of the 2 x 2 block, dx and dy the 7-bit weights of its right column
// and bottom row.
inline __m128i Bilinear_One(const uint32_t* p, int pitch, int dx, int dy) {
  const __m128i zero = _mm_setzero_si128();
  __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
  __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + pitch)), zero);
  // top * (128 - dy) + bottom * dy, exact in 16 bits
  __m128i v = _mm_add_epi16(_mm_slli_epi16(top, 7),
                            _mm_mullo_epi16(_mm_sub_epi16(bottom, top), _mm_set1_epi16(short(dy))));
  __m128i pairs = _mm_unpacklo_epi16(v, _mm_srli_si128(v, 8));
  __m128i w = _mm_set1_epi32(int(uint32_t(dx) << 16 | uint32_t(128 - dx)));
  return _mm_srli_epi32(_mm_madd_epi16(pairs, w), 14);
}

PLAYER_INLINE Vec Sample_Bilinear(const Mapped_Source& m, int64_t x, int64_t y, int count) {
  __m128i r[4];
  for (int k = 0; k < 4; ++k, x += k < count ? m.ux : 0, y += k < count ? m.uy : 0) {
    int64_t sx = x - 32768, sy = y - 32768;
    r[k] = Bilinear_One(m.pixels + (sy >> 16) * m.pitch + (sx >> 16), m.pitch, int(sx >> 9) & 127,
                        int(sy >> 9) & 127);
  }
  return _mm_packus_epi16(_mm_packs_epi32(r[0], r[1]), _mm_packs_epi32(r[2], r[3]));
}

// The samples of one row, a group at a time.
template <bool Bilinear> struct Sampler {
  Mapped_Source m;
  int64_t x, y;
  Sampler(const Mapped_Source& source, int64_t x0, int64_t y0, int) : m(source), x(x0), y(y0) {}
  PLAYER_INLINE Vec Next() {
    Vec v = Bilinear ? Sample_Bilinear(m, x, y, Lanes) : Sample_Nearest(m, x, y, Lanes);
    x += m.ux * Lanes;
    y += m.uy * Lanes;
    return v;
  }
  // The last `count` (1..Lanes - 1) samples; the other lanes repeat the last.
  PLAYER_INLINE Vec Rest(int count) {
    return Bilinear ? Sample_Bilinear(m, x, y, count) : Sample_Nearest(m, x, y, count);
  }
};

using Fv = __m128;
inline Fv F_Set(float v) { return _mm_set1_ps(v); }
inline Fv F_Add(Fv a, Fv b) { return _mm_add_ps(a, b); }
inline Fv F_Sub(Fv a, Fv b) { return _mm_sub_ps(a, b); }
inline Fv F_Mul(Fv a, Fv b) { return _mm_mul_ps(a, b); }
inline Fv F_Div(Fv a, Fv b) { return _mm_div_ps(a, b); }
inline Fv F_Max(Fv a, Fv b) { return _mm_max_ps(a, b); }
inline Fv F_Min(Fv a, Fv b) { return _mm_min_ps(a, b); }
inline Fv F_Lt(Fv a, Fv b) { return _mm_cmplt_ps(a, b); }
inline Fv F_Le(Fv a, Fv b) { return _mm_cmple_ps(a, b); }
inline Fv F_Gt(Fv a, Fv b) { return _mm_cmpgt_ps(a, b); }
inline Fv F_Ge(Fv a, Fv b) { return _mm_cmpge_ps(a, b); }
inline Fv F_Eq(Fv a, Fv b) { return _mm_cmpeq_ps(a, b); }
inline Fv F_And(Fv a, Fv b) { return _mm_and_ps(a, b); }
inline Fv F_Or(Fv a, Fv b) { return _mm_or_ps(a, b); }
inline Fv F_AndNot(Fv a, Fv b) { return _mm_andnot_ps(a, b); }
// yes where the mask is set, else no.
inline Fv F_Sel(Fv mask, Fv yes, Fv no) { return F_Or(F_And(mask, yes), F_AndNot(mask, no)); }
inline Fv F_From(Vec v) { return _mm_cvtepi32_ps(v); }
inline Vec F_Trunc(Fv v) { return _mm_cvttps_epi32(v); }
inline Vec Clamp_Byte(Vec i) {
  i = _mm_andnot_si128(_mm_cmplt_epi32(i, _mm_setzero_si128()), i);
  __m128i over = _mm_cmpgt_epi32(i, _mm_set1_epi32(255));
  return _mm_or_si128(_mm_andnot_si128(over, i), _mm_and_si128(over, _mm_set1_epi32(255)));
}
inline Vec Add32(Vec a, Vec b) { return _mm_add_epi32(a, b); }
inline Vec Max32(Vec a, Vec b) { // signed
  __m128i gt = _mm_cmpgt_epi32(a, b);
  return _mm_or_si128(_mm_and_si128(gt, a), _mm_andnot_si128(gt, b));
}
inline Vec Madd16(Vec a, Vec b) { return _mm_madd_epi16(a, b); }
// The sums of neighbouring 32-bit lanes: lo gives pixels 0, 1 and hi 2, 3.
inline Vec Pair_Sums(Vec lo, Vec hi) {
  __m128 l = _mm_castsi128_ps(lo), h = _mm_castsi128_ps(hi);
  return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(l, h, _MM_SHUFFLE(2, 0, 2, 0))),
                       _mm_castps_si128(_mm_shuffle_ps(l, h, _MM_SHUFFLE(3, 1, 3, 1))));
}
inline bool All_Opaque(Vec px) {
  const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(px, alpha), alpha)) == 0xFFFF;
}

// Pixels as four 16-bit channels each, Px16_Count of them in a vector, in
// their order in memory (the blur's row pass).
constexpr int Px16_Count = 2;
inline Vec Px16_Load(const uint32_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}
inline void Px16_Store_Bytes(uint32_t* p, Vec v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v));
}
inline Vec Px16_Load_Words(const uint64_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Px16_Store_Words(uint64_t* p, Vec v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// The running sums of the pixels, the first pixel first.
inline Vec Px16_Prefix(Vec v) { return _mm_add_epi16(v, _mm_slli_si128(v, 8)); }
// The last pixel in every place.
inline Vec Px16_Last(Vec v) { return _mm_shuffle_epi32(v, 0xEE); }

#include "platform/blend_vector.inc"
#include "platform/filter_vector.inc"

} // namespace sse2

#if defined(__x86_64__) && defined(__GNUC__)
#define PLAYER_HAVE_AVX2_KERNELS 1
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace avx2 {

using Vec = __m256i;
constexpr int Lanes = 8;

inline Vec Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store(uint32_t* p, Vec v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline Vec Zero() { return _mm256_setzero_si256(); }
// The lanes below `count` as a mask.
inline __m256i First_Lanes(int count) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}
inline Vec Load_First(const uint32_t* p, int count) {
  return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), First_Lanes(count));
}
inline void Store_First(uint32_t* p, Vec v, int count) {
  _mm256_maskstore_epi32(reinterpret_cast<int*>(p), First_Lanes(count), v);
}
inline Vec Set32(uint32_t v) { return _mm256_set1_epi32(int(v)); }
inline Vec Set16(int v) { return _mm256_set1_epi16(short(v)); }
inline Vec Set64_16(int a, int b, int c, int d) {
  return _mm256_setr_epi16(short(a), short(b), short(c), short(d), short(a), short(b), short(c), short(d),
                           short(a), short(b), short(c), short(d), short(a), short(b), short(c), short(d));
}
inline Vec Lo8(Vec v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
inline Vec Hi8(Vec v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
inline Vec Pack16(Vec lo, Vec hi) { return _mm256_packus_epi16(lo, hi); }
inline Vec Mul16(Vec a, Vec b) { return _mm256_mullo_epi16(a, b); }
inline Vec MulHi16(Vec a, Vec b) { return _mm256_mulhi_epu16(a, b); }
inline Vec Add16(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
inline Vec Sub16(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
inline Vec Add8(Vec a, Vec b) { return _mm256_add_epi8(a, b); }
inline Vec Sub8(Vec a, Vec b) { return _mm256_sub_epi8(a, b); }
inline Vec Adds8(Vec a, Vec b) { return _mm256_adds_epu8(a, b); }
inline Vec Subs8(Vec a, Vec b) { return _mm256_subs_epu8(a, b); }
inline Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
inline Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
template <int N> inline Vec Srl16(Vec v) { return _mm256_srli_epi16(v, N); }
template <int N> inline Vec Srl32(Vec v) { return _mm256_srli_epi32(v, N); }
template <int N> inline Vec Sll32(Vec v) { return _mm256_slli_epi32(v, N); }
inline Vec Alpha16(Vec v) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF); }
// The alpha of each pixel of Lo8(v) / Hi8(v) in its four words, by one byte
// shuffle straight from the pixels.
inline Vec Alpha_Lo16(Vec v) {
  constexpr char Z = -128; // a shuffle index that clears its byte
  return _mm256_shuffle_epi8(v, _mm256_setr_epi8(3, Z, 3, Z, 3, Z, 3, Z, 7, Z, 7, Z, 7, Z, 7, Z, 3, Z, 3, Z,
                                                 3, Z, 3, Z, 7, Z, 7, Z, 7, Z, 7, Z));
}
inline Vec Alpha_Hi16(Vec v) {
  constexpr char Z = -128;
  return _mm256_shuffle_epi8(v, _mm256_setr_epi8(11, Z, 11, Z, 11, Z, 11, Z, 15, Z, 15, Z, 15, Z, 15, Z, 11,
                                                 Z, 11, Z, 11, Z, 11, Z, 15, Z, 15, Z, 15, Z, 15, Z));
}
inline bool All_Clear(Vec s) {
  return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_srli_epi32(s, 24), _mm256_setzero_si256())) == -1;
}
inline Vec Clear_Where_Transparent(Vec s) {
  return _mm256_andnot_si256(_mm256_cmpeq_epi32(_mm256_srli_epi32(s, 24), _mm256_setzero_si256()), s);
}

// The samples of one row, a group of eight at a time: the sample points step
// as vectors, and only the last group of a row computes its points anew.
template <bool Bilinear> struct Sampler {
  const uint32_t* pixels;
  int pitch;
  bool slack;
  int64_t x, y, ux, uy;   // the next sample point, scalar
  __m256i xs, ys;         // the next eight, less the sampling offset
  __m256i step_x, step_y; // eight steps
  __m256i pitch_pair;     // (1, pitch) as words: x + y * pitch by one multiply-add

  static constexpr int64_t Offset = Bilinear ? 32768 : 1;

  Sampler(const Mapped_Source& m, int64_t x0, int64_t y0, int)
      : pixels(m.pixels), pitch(m.pitch), slack(m.slack), x(x0), y(y0), ux(m.ux), uy(m.uy) {
    Points(x - Offset, y - Offset, Lanes, &xs, &ys);
    step_x = _mm256_set1_epi32(int32_t(ux * Lanes));
    step_y = _mm256_set1_epi32(int32_t(uy * Lanes));
    pitch_pair = _mm256_set1_epi32(int32_t(uint32_t(pitch) << 16 | 1u));
  }

  // The points of `count` (1..8) steps from (px, py) as 32-bit lanes; the
  // lanes after them repeat the last. Inside a draw's row the points fit 32
  // bits and are not negative.
  PLAYER_INLINE void Points(int64_t px, int64_t py, int count, __m256i* out_x, __m256i* out_y) const {
    __m256i k = _mm256_min_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(count - 1));
    *out_x = _mm256_add_epi32(_mm256_set1_epi32(int32_t(px)),
                              _mm256_mullo_epi32(k, _mm256_set1_epi32(int32_t(ux))));
    *out_y = _mm256_add_epi32(_mm256_set1_epi32(int32_t(py)),
                              _mm256_mullo_epi32(k, _mm256_set1_epi32(int32_t(uy))));
  }

  // The pixel offsets of the points (the whole pixels of x and y as words).
  PLAYER_INLINE __m256i Offsets(__m256i px, __m256i py) const {
    __m256i pair =
        _mm256_or_si256(_mm256_srli_epi32(px, 16), _mm256_and_si256(py, _mm256_set1_epi32(int(0xFFFF0000u))));
    return _mm256_madd_epi16(pair, pitch_pair);
  }

  PLAYER_INLINE Vec Next() {
    Vec v = Bilinear ? Bilinear_At(xs, ys) : Nearest_At(xs, ys);
    xs = _mm256_add_epi32(xs, step_x);
    ys = _mm256_add_epi32(ys, step_y);
    x += ux * Lanes;
    y += uy * Lanes;
    return v;
  }

  PLAYER_INLINE Vec Rest(int count) const {
    __m256i px, py;
    Points(x - Offset, y - Offset, count, &px, &py);
    return Bilinear ? Bilinear_At(px, py) : Nearest_At(px, py);
  }

  PLAYER_INLINE Vec Nearest_At(__m256i px, __m256i py) const {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(pixels), Offsets(px, py), 4);
  }

  // Bilinear samples. Each 2 x 2 block is weighed as one sum,
  // tl * (128 - dx)(128 - dy) + tr * dx(128 - dy) + bl * (128 - dx)dy + br * dx dy,
  // shifted down by 14: the same value as the two-stage form of the plain
  // loop, since neither stage rounds. The pairs of a block's row are loaded as
  // 64-bit words, two blocks per 128-bit half, and byte shuffles turn each row
  // pair into (left, right) word pairs per channel for the multiply-adds, so
  // that the weights stay in their lanes. Nothing branches on the pixels: the
  // groups of a rotated row change between clear and opaque too often for a
  // shortcut to pay.
  PLAYER_INLINE Vec Bilinear_At(__m256i px, __m256i py) const {
    // The offsets go through memory: scalar loads from there are cheaper than
    // extracting each lane (the barrier keeps the compiler from doing that).
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), Offsets(px, py));
    asm("" : "+m"(at));
    auto blocks = [&](const uint32_t* row, int a, int b, int c, int d) PLAYER_INLINE_LAMBDA {
      if (slack) {
        // 128-bit loads that start at the pair or end with it, blended: no
        // shuffles (the pixels around the picture may be read).
        __m256i first = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at[a]))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at[c])), 1);
        __m256i second = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at[b] - 2))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at[d] - 2)), 1);
        return _mm256_blend_epi32(first, second, 0xCC);
      }
      __m128d lo = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + at[a])));
      lo = _mm_loadh_pd(lo, reinterpret_cast<const double*>(row + at[b]));
      __m128d hi = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + at[c])));
      hi = _mm_loadh_pd(hi, reinterpret_cast<const double*>(row + at[d]));
      return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_castpd_si128(lo)), _mm_castpd_si128(hi), 1);
    };
    const uint32_t* top = pixels;
    const uint32_t* bottom = pixels + pitch;
    // Steps 0, 1, 4, 5 and 2, 3, 6, 7 (the halves of the unpacks below).
    __m256i t0 = blocks(top, 0, 1, 4, 5), t1 = blocks(top, 2, 3, 6, 7);
    __m256i b0 = blocks(bottom, 0, 1, 4, 5), b1 = blocks(bottom, 2, 3, 6, 7);
    // Weights per step: (tl, tr) and (bl, br) as word pairs. The fractions'
    // top seven bits go from the low word of each point to both of its words.
    const __m256i low_word_twice = _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13, 0, 1,
                                                    0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13);
    const __m256i w128 = _mm256_set1_epi16(128);
    __m256i dx2 = _mm256_shuffle_epi8(_mm256_srli_epi16(px, 9), low_word_twice);
    __m256i dy2 = _mm256_shuffle_epi8(_mm256_srli_epi16(py, 9), low_word_twice);
    __m256i wx = _mm256_blend_epi16(_mm256_sub_epi16(w128, dx2), dx2, 0xAA);
    __m256i w_top = _mm256_mullo_epi16(wx, _mm256_sub_epi16(w128, dy2));
    __m256i w_bottom = _mm256_mullo_epi16(wx, dy2);
    __m256i wt0 = _mm256_unpacklo_epi32(w_top, w_top), wt1 = _mm256_unpackhi_epi32(w_top, w_top);
    __m256i wb0 = _mm256_unpacklo_epi32(w_bottom, w_bottom), wb1 = _mm256_unpackhi_epi32(w_bottom, w_bottom);
    // (left, right) words of channel bytes 0/2 and 1/3 of each block row, by
    // one byte shuffle each that also clears the words' high bytes.
    constexpr char Z = -128; // a shuffle index that clears its byte
    const __m256i even_pairs = _mm256_setr_epi8(0, Z, 4, Z, 2, Z, 6, Z, 8, Z, 12, Z, 10, Z, 14, Z, 0, Z, 4, Z,
                                                2, Z, 6, Z, 8, Z, 12, Z, 10, Z, 14, Z);
    const __m256i odd_pairs = _mm256_setr_epi8(1, Z, 5, Z, 3, Z, 7, Z, 9, Z, 13, Z, 11, Z, 15, Z, 1, Z, 5, Z,
                                               3, Z, 7, Z, 9, Z, 13, Z, 11, Z, 15, Z);
    auto sums = [&](__m256i t, __m256i b, __m256i wt, __m256i wb, __m256i* even,
                    __m256i* odd) PLAYER_INLINE_LAMBDA {
      *even = _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(t, even_pairs), wt),
                                                 _mm256_madd_epi16(_mm256_shuffle_epi8(b, even_pairs), wb)),
                                14);
      *odd = _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(t, odd_pairs), wt),
                                                _mm256_madd_epi16(_mm256_shuffle_epi8(b, odd_pairs), wb)),
                               14);
    };
    __m256i e0, o0, e1, o1;
    sums(t0, b0, wt0, wb0, &e0, &o0);
    sums(t1, b1, wt1, wb1, &e1, &o1);
    // Channels 0 and 2 / 1 and 3 of steps 0-3 | 4-7 as the words of each pixel.
    __m256i rb = _mm256_packs_epi32(e0, e1), ag = _mm256_packs_epi32(o0, o1);
    return _mm256_or_si256(rb, _mm256_slli_epi32(ag, 8));
  }
};

// The samples of an unrotated row at a zoom of 1 or more (bilinear): every
// sample lies between the same two source rows, so each source column the
// row reaches is blended vertically once (16-bit channels, exact), and a
// sample then weighs two neighbouring columns by one multiply-add per channel
// pair: the same sum as the plain form. Rows of up to Max_Samples.
struct Scaled_Sampler {
  static constexpr int Max_Samples = 1024;
  alignas(32) uint64_t columns[Max_Samples + 2 + 8]; // four 16-bit channels per column
  int64_t x, ux;                                     // the next sample point, less half a pixel
  int first_column;
  __m256i xs, step_x;

  Scaled_Sampler(const Mapped_Source& m, int64_t x0, int64_t y0, int n) : x(x0 - 32768), ux(m.ux) {
    int64_t sy = y0 - 32768;
    const uint32_t* top = m.pixels + (sy >> 16) * m.pitch;
    const uint32_t* bottom = top + m.pitch;
    const int dy = int(sy >> 9) & 127;
    first_column = int(x >> 16);
    const int count = int((x + int64_t(n - 1) * ux) >> 16) + 2 - first_column;
    top += first_column, bottom += first_column;
    const __m256i weight = _mm256_set1_epi16(short(dy)), zero = _mm256_setzero_si256();
    auto vertical = [&](__m256i t, __m256i b) PLAYER_INLINE_LAMBDA {
      return _mm256_add_epi16(_mm256_slli_epi16(t, 7), _mm256_mullo_epi16(_mm256_sub_epi16(b, t), weight));
    };
    int c = 0;
    for (; c + 8 <= count; c += 8) {
      // Quarters (0 2 1 3): the unpacks then give columns 0-3 and 4-7 in order.
      __m256i t =
          _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + c)), 0xD8);
      __m256i b =
          _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + c)), 0xD8);
      _mm256_store_si256(reinterpret_cast<__m256i*>(columns + c),
                         vertical(_mm256_unpacklo_epi8(t, zero), _mm256_unpacklo_epi8(b, zero)));
      _mm256_store_si256(reinterpret_cast<__m256i*>(columns + c + 4),
                         vertical(_mm256_unpackhi_epi8(t, zero), _mm256_unpackhi_epi8(b, zero)));
    }
    for (; c < count; ++c) {
      uint64_t v = 0;
      for (int k = 0; k < 32; k += 8) {
        uint32_t tc = (top[c] >> k) & 255, bc = (bottom[c] >> k) & 255;
        v |= uint64_t(tc * uint32_t(128 - dy) + bc * uint32_t(dy)) << (2 * k);
      }
      columns[c] = v;
    }
    xs = _mm256_add_epi32(
        _mm256_set1_epi32(int32_t(x)),
        _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(int32_t(ux))));
    step_x = _mm256_set1_epi32(int32_t(ux * Lanes));
  }

  PLAYER_INLINE Vec Next() {
    Vec v = At(xs);
    xs = _mm256_add_epi32(xs, step_x);
    x += ux * Lanes;
    return v;
  }

  PLAYER_INLINE Vec Rest(int count) const {
    __m256i k = _mm256_min_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(count - 1));
    return At(_mm256_add_epi32(_mm256_set1_epi32(int32_t(x)),
                               _mm256_mullo_epi32(k, _mm256_set1_epi32(int32_t(ux)))));
  }

  PLAYER_INLINE Vec At(__m256i px) const {
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at),
                       _mm256_sub_epi32(_mm256_srai_epi32(px, 16), _mm256_set1_epi32(first_column)));
    asm("" : "+m"(at));
    // Steps j and j + 4 in the two halves: a column and its right neighbour each.
    auto pair = [&](int a, int b) PLAYER_INLINE_LAMBDA {
      return _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + at[a]))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + at[b])), 1);
    };
    __m256i p0 = pair(0, 4), p1 = pair(1, 5), p2 = pair(2, 6), p3 = pair(3, 7);
    __m256i dx = _mm256_and_si256(_mm256_srli_epi32(px, 9), _mm256_set1_epi32(127));
    __m256i wx = _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(128), dx), _mm256_slli_epi32(dx, 16));
    // (left, right) words of each channel.
    const __m256i pairs = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9,
                                           2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    // The weights of steps j and j + 4, each over its half.
    auto weigh = [&](__m256i p, __m256i w) PLAYER_INLINE_LAMBDA {
      return _mm256_srli_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(p, pairs), w), 14);
    };
    __m256i s0 = weigh(p0, _mm256_shuffle_epi32(wx, 0x00)), s1 = weigh(p1, _mm256_shuffle_epi32(wx, 0x55)),
            s2 = weigh(p2, _mm256_shuffle_epi32(wx, 0xAA)), s3 = weigh(p3, _mm256_shuffle_epi32(wx, 0xFF));
    return _mm256_packus_epi16(_mm256_packs_epi32(s0, s1), _mm256_packs_epi32(s2, s3));
  }
};

using Fv = __m256;
inline Fv F_Set(float v) { return _mm256_set1_ps(v); }
inline Fv F_Add(Fv a, Fv b) { return _mm256_add_ps(a, b); }
inline Fv F_Sub(Fv a, Fv b) { return _mm256_sub_ps(a, b); }
inline Fv F_Mul(Fv a, Fv b) { return _mm256_mul_ps(a, b); }
inline Fv F_Div(Fv a, Fv b) { return _mm256_div_ps(a, b); }
inline Fv F_Max(Fv a, Fv b) { return _mm256_max_ps(a, b); }
inline Fv F_Min(Fv a, Fv b) { return _mm256_min_ps(a, b); }
inline Fv F_Lt(Fv a, Fv b) { return _mm256_cmp_ps(a, b, _CMP_LT_OS); }
inline Fv F_Le(Fv a, Fv b) { return _mm256_cmp_ps(a, b, _CMP_LE_OS); }
inline Fv F_Gt(Fv a, Fv b) { return _mm256_cmp_ps(a, b, _CMP_GT_OS); }
inline Fv F_Ge(Fv a, Fv b) { return _mm256_cmp_ps(a, b, _CMP_GE_OS); }
inline Fv F_Eq(Fv a, Fv b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
inline Fv F_And(Fv a, Fv b) { return _mm256_and_ps(a, b); }
inline Fv F_AndNot(Fv a, Fv b) { return _mm256_andnot_ps(a, b); }
inline Fv F_Sel(Fv mask, Fv yes, Fv no) { return _mm256_blendv_ps(no, yes, mask); }
inline Fv F_From(Vec v) { return _mm256_cvtepi32_ps(v); }
inline Vec F_Trunc(Fv v) { return _mm256_cvttps_epi32(v); }
inline Vec Clamp_Byte(Vec i) {
  return _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}
inline Vec Add32(Vec a, Vec b) { return _mm256_add_epi32(a, b); }
inline Vec Max32(Vec a, Vec b) { return _mm256_max_epi32(a, b); }
inline Vec Madd16(Vec a, Vec b) { return _mm256_madd_epi16(a, b); }
// The sums of neighbouring 32-bit lanes, in pixel order within each half.
inline Vec Pair_Sums(Vec lo, Vec hi) {
  __m256 l = _mm256_castsi256_ps(lo), h = _mm256_castsi256_ps(hi);
  return _mm256_add_epi32(_mm256_castps_si256(_mm256_shuffle_ps(l, h, _MM_SHUFFLE(2, 0, 2, 0))),
                          _mm256_castps_si256(_mm256_shuffle_ps(l, h, _MM_SHUFFLE(3, 1, 3, 1))));
}
inline bool All_Opaque(Vec px) {
  const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
  return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(px, alpha), alpha)) == -1;
}

constexpr int Px16_Count = 4;
inline Vec Px16_Load(const uint32_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
inline void Px16_Store_Bytes(uint32_t* p, Vec v) {
  // The packed halves hold pixels 0, 1 and 2, 3 twice each.
  __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
}
inline Vec Px16_Load_Words(const uint64_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void Px16_Store_Words(uint64_t* p, Vec v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline Vec Px16_Prefix(Vec v) {
  __m256i pairs = _mm256_add_epi16(v, _mm256_slli_si256(v, 8)); // within each half
  __m256i first_half = _mm256_permute4x64_epi64(pairs, _MM_SHUFFLE(1, 1, 0, 0));
  return _mm256_add_epi16(pairs, _mm256_blend_epi32(_mm256_setzero_si256(), first_half, 0xF0));
}
inline Vec Px16_Last(Vec v) { return _mm256_permute4x64_epi64(v, 0xFF); }

#include "platform/blend_vector.inc"
#include "platform/filter_vector.inc"

// Unrotated bilinear rows at a zoom of 1 or more, in parts of Max_Samples.
template <int Mode, bool Bright>
int Scaled_Entry(uint32_t* dst, int n, int64_t x, int64_t y, const Mapped_Source& m, const void* consts) {
  const Vec_Consts& c = *static_cast<const Vec_Consts*>(consts);
  for (int done = 0; done < n;) {
    int part = std::min(n - done, Scaled_Sampler::Max_Samples);
    Mapped_T<true, Mode, Bright, Scaled_Sampler>(dst + done, part, x + done * m.ux, y, m, c);
    done += part;
  }
  return n;
}

template <bool Bright> Mapped_Fn Scaled_Pick(int mode) {
  switch (mode) {
  case 0: return &Scaled_Entry<0, Bright>;
  case 2: return &Scaled_Entry<2, Bright>;
  case 3: return &Scaled_Entry<3, Bright>;
  case 10: return &Scaled_Entry<10, Bright>;
  case 11: return &Scaled_Entry<11, Bright>;
  default: return &Scaled_Entry<1, Bright>;
  }
}

// The kernel for an unrotated bilinear draw at a zoom of 1 or more after
// Mapped_Choose_V, which made the constants.
void Scaled_Choose(const Mapped_Source& m, const Blend_Params& bp, Mapped_Kernel* k) {
  if (!m.bilinear || m.uy != 0 || m.ux <= 0 || m.ux > 65536) return;
  bool bright = bp.bright_r != 255 || bp.bright_g != 255 || bp.bright_b != 255;
  int mode = bp.mode == 1 && bp.param == 255 ? 0 : bp.mode;
  k->row = bright ? Scaled_Pick<true>(mode) : Scaled_Pick<false>(mode);
}

int Level_Row_V(uint32_t* row, int n, const Level_Params& f) {
  const __m256i m255 = _mm256_set1_epi32(255), alpha = _mm256_set1_epi32(int(0xFF000000u));
  const int* red = reinterpret_cast<const int*>(f.red);
  const int* green = reinterpret_cast<const int*>(f.green);
  const int* blue = reinterpret_cast<const int*>(f.blue);
  int x = 0;
  for (; x + Lanes <= n; x += Lanes) {
    __m256i px = Load(row + x);
    if (!All_Opaque(px)) break;
    __m256i r = _mm256_i32gather_epi32(red, _mm256_and_si256(_mm256_srli_epi32(px, 16), m255), 4);
    __m256i g = _mm256_i32gather_epi32(green, _mm256_and_si256(_mm256_srli_epi32(px, 8), m255), 4);
    __m256i b = _mm256_i32gather_epi32(blue, _mm256_and_si256(px, m255), 4);
    Store(row + x, _mm256_or_si256(_mm256_or_si256(alpha, r), _mm256_or_si256(g, b)));
  }
  return x;
}

} // namespace avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

bool Cpu_Has_Avx2() {
#ifdef PLAYER_HAVE_AVX2_KERNELS
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

} // namespace

Kernel_Path Kernel_Path_Now = Kernel_Path::Best;

bool Kernel_Path_Available(Kernel_Path path) { return path != Kernel_Path::Avx2 || Cpu_Has_Avx2(); }

static Kernel_Path Vector_Path() {
  switch (Kernel_Path_Now) {
  case Kernel_Path::Plain: return Kernel_Path::Plain;
  case Kernel_Path::Sse2: return Kernel_Path::Sse2;
  default: return Cpu_Has_Avx2() ? Kernel_Path::Avx2 : Kernel_Path::Sse2;
  }
}

int Blend_Row_Vector(uint32_t* dst, const uint32_t* src, int n, const Blend_Params& bp) {
  switch (Vector_Path()) {
  case Kernel_Path::Plain: return 0;
#ifdef PLAYER_HAVE_AVX2_KERNELS
  case Kernel_Path::Avx2: {
    return avx2::Blend_Row_V(dst, src, n, bp);
  }
#endif
  default: return sse2::Blend_Row_V(dst, src, n, bp);
  }
}

bool Blend_Rows_Vector(uint32_t* dst, std::ptrdiff_t dst_pitch, const uint32_t* src, std::ptrdiff_t src_pitch,
                       int n, int rows, const Blend_Params& bp) {
  switch (Vector_Path()) {
  case Kernel_Path::Plain: return false;
#ifdef PLAYER_HAVE_AVX2_KERNELS
  case Kernel_Path::Avx2: avx2::Blend_Rows_V(dst, dst_pitch, src, src_pitch, n, rows, bp); return true;
#endif
  default: sse2::Blend_Rows_V(dst, dst_pitch, src, src_pitch, n, rows, bp); return true;
  }
}

int Blend_Solid_Vector(uint32_t* dst, uint32_t colour, int n, const Blend_Params& bp) {
  switch (Vector_Path()) {
  case Kernel_Path::Plain: return 0;
#ifdef PLAYER_HAVE_AVX2_KERNELS
  case Kernel_Path::Avx2: {
    int i = avx2::Blend_Solid_V(dst, colour, n, bp);
    return i + sse2::Blend_Solid_V(dst + i, colour, n - i, bp);
  }
#endif
  default: return sse2::Blend_Solid_V(dst, colour, n, bp);
  }
}

int Mapped_Vector(uint32_t* dst, int n, int64_t x, int64_t y, const Mapped_Source& m,
                  const Blend_Params& bp) {
  if (m.kernel) return m.kernel->row(dst, n, x, y, m, m.kernel->consts);
  Mapped_Kernel kernel;
  Mapped_Choose(m, bp, &kernel);
  return kernel.row ? kernel.row(dst, n, x, y, m, kernel.consts) : 0;
}

void Mapped_Choose(const Mapped_Source& m, const Blend_Params& bp, Mapped_Kernel* k) {
  k->row = nullptr;
  switch (Vector_Path()) {
  case Kernel_Path::Plain: return;
#ifdef PLAYER_HAVE_AVX2_KERNELS
  case Kernel_Path::Avx2:
    avx2::Mapped_Choose_V(m, bp, k);
    avx2::Scaled_Choose(m, bp, k);
    return;
#endif
  default: sse2::Mapped_Choose_V(m, bp, k); return;
  }
}

int Hsb_Row_Vector(uint32_t* row, int n, const Hsb_Params& f) {
  switch (Vector_Path()) {
  case Kernel_Path::Plain: return 0;
#ifdef PLAYER_HAVE_AVX2_KERNELS
  case Kernel_Path::Avx2: {
    int x = avx2::Hsb_Row_V(row, n, f);
    return x + sse2::Hsb_Row_V(row + x, n - x, f);
  }
#endif
  default: return sse2::Hsb_Row_V(row, n, f);
  }
}

int Mono_Row_Vector(uint32_t* row, int n, const Mono_Params& f) {
  switch (Vector_Path()) {
  case Kernel_Path::Plain: return 0;
#ifdef PLAYER_HAVE_AVX2_KERNELS
  case Kernel_Path::Avx2: {
    int x = avx2::Mono_Row_V(row, n, f);
    return x + sse2::Mono_Row_V(row + x, n - x, f);
  }
#endif
  default: return sse2::Mono_Row_V(row, n, f);
  }
}

bool Box_Row_Vector(uint32_t* row, int n, int r, const uint32_t* line, uint64_t* sums) {
  switch (Vector_Path()) {
  case Kernel_Path::Plain: return false;
#ifdef PLAYER_HAVE_AVX2_KERNELS
  case Kernel_Path::Avx2: avx2::Box_Row_V(row, n, r, line, sums); return true;
#endif
  default: sse2::Box_Row_V(row, n, r, line, sums); return true;
  }
}

int Box_Columns_Vector(uint32_t* pixels, std::ptrdiff_t pitch, int w, int h, int r) {
  switch (Vector_Path()) {
  case Kernel_Path::Plain: return 0;
#ifdef PLAYER_HAVE_AVX2_KERNELS
  case Kernel_Path::Avx2: {
    int x = avx2::Box_Columns_V(pixels, pitch, w, h, r);
    return x + sse2::Box_Columns_V(pixels + x, pitch, w - x, h, r);
  }
#endif
  default: return sse2::Box_Columns_V(pixels, pitch, w, h, r);
  }
}

int Level_Row_Vector(uint32_t* row, int n, const Level_Params& f) {
#ifdef PLAYER_HAVE_AVX2_KERNELS
  if (Vector_Path() == Kernel_Path::Avx2) return avx2::Level_Row_V(row, n, f);
#endif
  (void)row, (void)n, (void)f;
  return 0; // SSE2 has no gathers: the plain loop is as fast
}
