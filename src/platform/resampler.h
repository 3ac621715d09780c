// The sound effects' resampler: 4-tap cubic (Catmull-Rom) interpolation
// over a continuous stream of source frames, with the position kept in
// 32.32 fixed point so that long sounds at any rate never drift.
//
// An output frame at source position t (frames) reads the frames at
// floor(t) - 1 .. floor(t) + 2; at a whole t it gives the source frame
// itself. Loop splices are made in the stream before it reaches here, so a
// splice is interpolated like any other neighbourhood.
#pragma once

#include <cstdint>

constexpr int CUBIC_BEFORE = 1; // source frames read before a position
constexpr int CUBIC_AFTER = 2;  // and after it

// One source frame as a 32.32 position.
constexpr uint64_t CUBIC_ONE = uint64_t(1) << 32;

// Position step per output frame for playing `source_rate` frames a second
// at `target_rate` frames a second.
uint64_t Cubic_Step(int source_rate, int target_rate);

// Interpolates up to `n` frames into `out` from `src` (`frames` frames of
// `channels` (1 or 2) interleaved floats), from position `at` onward (which
// must be at least CUBIC_ONE) by `step` a frame. Stops early at the first
// position whose after-frames lie at or past `frames`. Gives the frames
// written and leaves `at` at the next position.
int Cubic_Resample(const float* src, int frames, int channels, uint64_t& at, uint64_t step, float* out,
                   int n);
