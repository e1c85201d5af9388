// Reproducible Gaussian noise for ensembles of trajectories: the normal
// number of trajectory k at step n depends on (seed, k, n) alone, never on
// the order of computation, the thread or the lane that asks for it.
//
// Philox4x32-10 (Salmon et al., "Parallel random numbers: as easy as 1, 2,
// 3", SC 2011; Debian's librandom123-dev) is a counter-based generator: one
// call maps the key (seed, stream) and the counter (n / 2, k) to four 32-bit
// words, two 53-bit uniforms in (0, 1], and Box and Muller's transform turns
// them into the normals of steps n and n + 1 (n even). Philox runs lane by
// lane on the widest integer vectors; the logarithm and the sine and cosine
// of the transform are SLEEF's deterministic vector functions (3.5 ulp), so
// the normals have the same bits at every vector width.
#pragma once

#include "vector_sine.hpp"

#include <cstddef>
#include <cstdint>

namespace jj {

// Distinct uses of one seed draw from distinct streams.
enum class NoiseStream : std::uint32_t {
  iv_points = 1,
  switching_ramps = 2,
  traces = 3,
};

struct NoiseKey {
  std::uint32_t seed = 0;
  NoiseStream stream = NoiseStream::iv_points;
};

// The normals of steps 2 m and 2 m + 1 of trajectories[i], for i < n: into
// even[i] and odd[i]. The arrays need no alignment.
void normal_pairs(NoiseKey key, const std::uint64_t* trajectories, std::uint64_t m, double* even,
                  double* odd, std::size_t n);

// The same on a given path, which must be available (vector_width_available):
// for the tests that compare the paths.
void normal_pairs(VectorWidth width, NoiseKey key, const std::uint64_t* trajectories,
                  std::uint64_t m, double* even, double* odd, std::size_t n);

// One trajectory's normal at step n (tests and scalar loops).
double normal_at(NoiseKey key, std::uint64_t trajectory, std::uint64_t n);

}  // namespace jj
