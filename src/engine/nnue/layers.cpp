// The layers: the sums' updates and the small stack above them, in plain
// C++ and with AVX2, which give the same numbers.
#include "engine/nnue/nnue.h"

#include <algorithm>
#include <cstring>

// The AVX2 paths exist where the compiler targets x86; elsewhere (arm64)
// has_avx2() is false and their names run the plain code.
#if defined(__x86_64__) || defined(__i386__)
#define TAVIKORUN_NNUE_AVX2 1
#include <immintrin.h>
#endif

namespace engine::nnue {

namespace {

#ifdef TAVIKORUN_NNUE_AVX2
const bool avx2_here = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#else
constexpr bool avx2_here = false;
#endif

std::uint8_t clipped(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, CLIP)); }

int output_layer(const Net& net, const std::uint8_t* hidden) {
  int sum = net.bias_out;
  for (int i = 0; i < L3; ++i) sum += net.weight_out[i] * hidden[i];
  return sum / OUTPUT_DIVISOR;
}

// out[0..3] = the dot products of `chunks` x 32 unsigned inputs (at most 127)
// with four rows of signed weights, `stride` bytes apart; the inputs are
// loaded once for the four rows. The pairwise products of K chunks are added
// in int16 before widening: 127 x 2 x K x the largest weight must stay below
// 32768 (K = 1: 127 x 128 x 2, any weights; the pairs never saturate).
#ifdef TAVIKORUN_NNUE_AVX2
template <int K>
[[gnu::target("avx2")]] void dot4_avx2(const std::uint8_t* in, const std::int8_t* w, int stride, int chunks,
                                        std::int32_t* out) {
  const __m256i ones = _mm256_set1_epi16(1);
  __m256i sum[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
  for (int c = 0; c < chunks; c += K) {
    __m256i pairs[4];
    for (int k = 0; k < K; ++k) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32 * (c + k)));
      for (int r = 0; r < 4; ++r) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + r * stride + 32 * (c + k)));
        const __m256i p = _mm256_maddubs_epi16(a, b);
        pairs[r] = k == 0 ? p : _mm256_add_epi16(pairs[r], p);
      }
    }
    for (int r = 0; r < 4; ++r) sum[r] = _mm256_add_epi32(sum[r], _mm256_madd_epi16(pairs[r], ones));
  }
  // Each 128-bit half ends with the four rows' partial sums side by side.
  const __m256i t = _mm256_hadd_epi32(_mm256_hadd_epi32(sum[0], sum[1]), _mm256_hadd_epi32(sum[2], sum[3]));
  const __m128i total = _mm_add_epi32(_mm256_castsi256_si128(t), _mm256_extracti128_si256(t, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), total);
}
#endif

}  // namespace

void apply_steps_plain(const std::int16_t* in, const SumStep* steps, int count) {
  constexpr int BLOCK = 32;
  for (int base = 0; base < L1; base += BLOCK) {
    std::int16_t v[BLOCK];
    std::memcpy(v, in + base, sizeof v);
    for (int s = 0; s < count; ++s) {
      const SumStep& step = steps[s];
      for (int r = 0; r < step.off; ++r)
        for (int k = 0; k < BLOCK; ++k) v[k] = static_cast<std::int16_t>(v[k] - step.rows[r][base + k]);
      for (int r = step.off; r < step.off + step.on; ++r)
        for (int k = 0; k < BLOCK; ++k) v[k] = static_cast<std::int16_t>(v[k] + step.rows[r][base + k]);
      std::memcpy(step.out + base, v, sizeof v);
    }
  }
}

#ifdef TAVIKORUN_NNUE_AVX2
[[gnu::target("avx2")]] void apply_steps_avx2(const std::int16_t* in, const SumStep* steps, int count) {
  // 128 units a pass: eight registers of sums, the rest for the rows.
  constexpr int REGS = 8;
  constexpr int BLOCK = 16 * REGS;
  static_assert(L1 % BLOCK == 0);
  for (int base = 0; base < L1; base += BLOCK) {
    __m256i v[REGS];
    for (int k = 0; k < REGS; ++k) v[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + base + 16 * k));
    for (int s = 0; s < count; ++s) {
      const SumStep& step = steps[s];
      for (int r = 0; r < step.off; ++r) {
        const std::int16_t* row = step.rows[r] + base;
        for (int k = 0; k < REGS; ++k)
          v[k] = _mm256_sub_epi16(v[k], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 16 * k)));
      }
      for (int r = step.off; r < step.off + step.on; ++r) {
        const std::int16_t* row = step.rows[r] + base;
        for (int k = 0; k < REGS; ++k)
          v[k] = _mm256_add_epi16(v[k], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 16 * k)));
      }
      for (int k = 0; k < REGS; ++k) _mm256_storeu_si256(reinterpret_cast<__m256i*>(step.out + base + 16 * k), v[k]);
    }
  }
}
#else
void apply_steps_avx2(const std::int16_t* in, const SumStep* steps, int count) { apply_steps_plain(in, steps, count); }
#endif

int forward_plain(const Net& net, const std::int16_t* own, const std::int16_t* enemy, Activations* seen) {
  Activations local;
  Activations& a = seen != nullptr ? *seen : local;
  for (int i = 0; i < L1; ++i) {
    a.in[i] = clipped(own[i] >> SUM_SHIFT);
    a.in[L1 + i] = clipped(enemy[i] >> SUM_SHIFT);
  }
  for (int j = 0; j < L2; ++j) {
    int sum = net.bias2[j];
    for (int i = 0; i < 2 * L1; ++i) sum += net.weight2[j][i] * a.in[i];
    a.sum1[j] = sum;
    a.h1[j] = clipped(sum >> WEIGHT_SHIFT);
  }
  for (int j = 0; j < L3; ++j) {
    int sum = net.bias3[j];
    for (int i = 0; i < L2; ++i) sum += net.weight3[j][i] * a.h1[i];
    a.sum2[j] = sum;
    a.h2[j] = clipped(sum >> WEIGHT_SHIFT);
  }
  return output_layer(net, a.h2);
}

#ifdef TAVIKORUN_NNUE_AVX2
[[gnu::target("avx2")]] int forward_avx2(const Net& net, const std::int16_t* own, const std::int16_t* enemy) {
  alignas(32) std::uint8_t in[2 * L1];
  const __m256i zero = _mm256_setzero_si256();
  for (int half = 0; half < 2; ++half) {
    const std::int16_t* sums = half == 0 ? own : enemy;
    for (int i = 0; i < L1; i += 32) {
      const __m256i a = _mm256_srai_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + i)), SUM_SHIFT);
      const __m256i b = _mm256_srai_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + i + 16)), SUM_SHIFT);
      // packs works within 128-bit lanes; the permute puts the 32 bytes back in order.
      const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(a, b), 0xd8);
      _mm256_store_si256(reinterpret_cast<__m256i*>(in + half * L1 + i), _mm256_max_epi8(packed, zero));
    }
  }
  alignas(32) std::uint8_t h1[L2];
  std::int32_t dots[4];
  for (int j = 0; j < L2; j += 4) {
    const std::int8_t* w = net.weight2[j];
    switch (net.int16_chunks) {
      case 8: dot4_avx2<8>(in, w, 2 * L1, 2 * L1 / 32, dots); break;
      case 4: dot4_avx2<4>(in, w, 2 * L1, 2 * L1 / 32, dots); break;
      case 2: dot4_avx2<2>(in, w, 2 * L1, 2 * L1 / 32, dots); break;
      default: dot4_avx2<1>(in, w, 2 * L1, 2 * L1 / 32, dots); break;
    }
    for (int r = 0; r < 4; ++r) h1[j + r] = clipped((net.bias2[j + r] + dots[r]) >> WEIGHT_SHIFT);
  }
  std::uint8_t h2[L3];
  for (int j = 0; j < L3; j += 4) {
    dot4_avx2<1>(h1, net.weight3[j], L2, L2 / 32, dots);
    for (int r = 0; r < 4; ++r) h2[j + r] = clipped((net.bias3[j + r] + dots[r]) >> WEIGHT_SHIFT);
  }
  return output_layer(net, h2);
}
#else
int forward_avx2(const Net& net, const std::int16_t* own, const std::int16_t* enemy) {
  return forward_plain(net, own, enemy);
}
#endif

bool has_avx2() { return avx2_here; }


void apply_steps(const std::int16_t* in, const SumStep* steps, int count) {
  if (avx2_here)
    apply_steps_avx2(in, steps, count);
  else
    apply_steps_plain(in, steps, count);
}

int forward(const Net& net, const std::int16_t* own, const std::int16_t* enemy) {
  return avx2_here ? forward_avx2(net, own, enemy) : forward_plain(net, own, enemy);
}

}  // namespace engine::nnue
