#include "tune/trainer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <random>

namespace tune {

namespace {

using engine::nnue::CLIP;
constexpr int IN = engine::nnue::INPUTS, H = engine::nnue::L1, H2 = engine::nnue::L2, H3 = engine::nnue::L3;
constexpr int SHARED = engine::nnue::INPUTS_PER_BUCKET;
// What the integers hold, in float units: first layer x 127 << SUM_SHIFT in int16,
// hidden x 1 << WEIGHT_SHIFT in int8, output x OUTPUT_DIVISOR * SCORE_SCALE / 127 in int8.
constexpr float SUM_SCALE = CLIP << engine::nnue::SUM_SHIFT;
constexpr float W1_LIMIT = 32767.0f / SUM_SCALE / 2;  // a bucket's row and the shared one each
constexpr float W_LIMIT = 127.0f / (1 << engine::nnue::WEIGHT_SHIFT);
constexpr float OUT_SCALE = engine::nnue::OUTPUT_DIVISOR * SCORE_SCALE / CLIP;
constexpr float W4_LIMIT = 127.0f / OUT_SCALE;

float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

float target(const FeatureSample& s, float lambda) {
  const float result = s.result > 0 ? 1.0f : s.result < 0 ? 0.0f : 0.5f;
  return lambda * sigmoid(static_cast<float>(s.score) / SCORE_SCALE) + (1 - lambda) * result;
}

// One sample's values on the way up, kept for the way down.
struct Pass {
  float sum[2 * H], h0[2 * H], z1[H2], h1[H2], z2[H3], h2[H3];
  float y;
};

void forward(const FloatNet& n, const FeatureSample& s, Pass& p) {
  for (int v = 0; v < 2; ++v) {
    float* sum = p.sum + v * H;
    std::copy(n.b1.begin(), n.b1.end(), sum);
    for (int k = 0; k < ACTIVE_INPUTS; ++k) {
      const float* row = &n.w1[static_cast<std::size_t>(s.inputs[v][k]) * H];
      const float* shared = &n.shared[static_cast<std::size_t>(s.inputs[v][k] % SHARED) * H];
      for (int j = 0; j < H; ++j) sum[j] += row[j] + shared[j];
    }
  }
  for (int j = 0; j < 2 * H; ++j) p.h0[j] = std::clamp(p.sum[j], 0.0f, 1.0f);
  for (int o = 0; o < H2; ++o) {
    float z = n.b2[o];
    const float* w = &n.w2[static_cast<std::size_t>(o) * 2 * H];
    for (int j = 0; j < 2 * H; ++j) z += w[j] * p.h0[j];
    p.z1[o] = z;
    p.h1[o] = std::clamp(z, 0.0f, 1.0f);
  }
  for (int o = 0; o < H3; ++o) {
    float z = n.b3[o];
    for (int j = 0; j < H2; ++j) z += n.w3[o * H2 + j] * p.h1[j];
    p.z2[o] = z;
    p.h2[o] = std::clamp(z, 0.0f, 1.0f);
  }
  float y = n.b4[0];
  for (int j = 0; j < H3; ++j) y += n.w4[j] * p.h2[j];
  p.y = y;
}

bool inside(float z) { return z > 0.0f && z < 1.0f; }

// Adds d(loss)/d(weights) of one sample, whose output's gradient is `dy`.
void backward(const FloatNet& n, const FeatureSample& s, const Pass& p, float dy, FloatNet& g,
              std::vector<char>& touched, std::vector<char>& touched_shared) {
  g.b4[0] += dy;
  float d2[H3], d1[H2] = {}, d0[2 * H] = {};
  for (int j = 0; j < H3; ++j) {
    g.w4[j] += dy * p.h2[j];
    d2[j] = inside(p.z2[j]) ? dy * n.w4[j] : 0.0f;
  }
  for (int o = 0; o < H3; ++o) {
    if (d2[o] == 0.0f) continue;
    g.b3[o] += d2[o];
    for (int j = 0; j < H2; ++j) {
      g.w3[o * H2 + j] += d2[o] * p.h1[j];
      d1[j] += d2[o] * n.w3[o * H2 + j];
    }
  }
  for (int o = 0; o < H2; ++o) {
    const float d = inside(p.z1[o]) ? d1[o] : 0.0f;
    if (d == 0.0f) continue;
    g.b2[o] += d;
    float* gw = &g.w2[static_cast<std::size_t>(o) * 2 * H];
    const float* w = &n.w2[static_cast<std::size_t>(o) * 2 * H];
    for (int j = 0; j < 2 * H; ++j) {
      gw[j] += d * p.h0[j];
      d0[j] += d * w[j];
    }
  }
  for (int j = 0; j < 2 * H; ++j)
    if (!inside(p.sum[j])) d0[j] = 0.0f;
  for (int v = 0; v < 2; ++v)
    for (int k = 0; k < ACTIVE_INPUTS; ++k) {
      const int r = s.inputs[v][k];
      touched[static_cast<std::size_t>(r)] = 1;
      touched_shared[static_cast<std::size_t>(r % SHARED)] = 1;
      float* gw = &g.w1[static_cast<std::size_t>(r) * H];
      float* gs = &g.shared[static_cast<std::size_t>(r % SHARED) * H];
      for (int j = 0; j < H; ++j) {
        gw[j] += d0[v * H + j];
        gs[j] += d0[v * H + j];
      }
    }
  for (int j = 0; j < H; ++j) g.b1[j] += d0[j] + d0[H + j];
}

FloatNet zeros() {
  FloatNet z;
  z.w1.assign(static_cast<std::size_t>(IN) * H, 0.0f);
  z.b1.assign(H, 0.0f);
  z.w2.assign(static_cast<std::size_t>(H2) * 2 * H, 0.0f);
  z.b2.assign(H2, 0.0f);
  z.w3.assign(H3 * H2, 0.0f);
  z.b3.assign(H3, 0.0f);
  z.w4.assign(H3, 0.0f);
  z.b4.assign(1, 0.0f);
  z.shared.assign(static_cast<std::size_t>(SHARED) * H, 0.0f);
  return z;
}

// Calls f(weights, gradient, first moment, second moment, limit) for each tensor but w1.
template <typename F>
void for_each_dense(FloatNet& n, FloatNet& g, FloatNet& m, FloatNet& v, F&& f) {
  f(n.b1, g.b1, m.b1, v.b1, W1_LIMIT);
  f(n.w2, g.w2, m.w2, v.w2, W_LIMIT);
  f(n.b2, g.b2, m.b2, v.b2, 1e6f);
  f(n.w3, g.w3, m.w3, v.w3, W_LIMIT);
  f(n.b3, g.b3, m.b3, v.b3, 1e6f);
  f(n.w4, g.w4, m.w4, v.w4, W4_LIMIT);
  f(n.b4, g.b4, m.b4, v.b4, 1e6f);
}

int rounded(float x, float lo, float hi) { return static_cast<int>(std::lround(std::clamp(x, lo, hi))); }

}  // namespace

void pack_sample(const FeatureSample& s, std::uint8_t (&out)[FEATURE_RECORD_BYTES]) {
  std::memcpy(out, s.inputs, sizeof s.inputs);
  const auto score = static_cast<std::int16_t>(std::clamp(s.score, -32768, 32767));
  std::memcpy(out + sizeof s.inputs, &score, 2);
  out[sizeof s.inputs + 2] = static_cast<std::uint8_t>(static_cast<std::int8_t>(s.result));
  out[sizeof s.inputs + 3] = 0;
}

bool unpack_sample(const std::uint8_t (&in)[FEATURE_RECORD_BYTES], FeatureSample& s) {
  std::memcpy(s.inputs, in, sizeof s.inputs);
  std::int16_t score;
  std::memcpy(&score, in + sizeof s.inputs, 2);
  s.score = score;
  s.result = static_cast<std::int8_t>(in[sizeof s.inputs + 2]);
  for (const auto& view : s.inputs)
    for (const std::uint16_t i : view)
      if (i >= IN) return false;
  return s.result >= -1 && s.result <= 1;
}

bool read_samples(const std::string& path, std::vector<FeatureSample>& out, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = "cannot open " + path;
    return false;
  }
  std::uint8_t record[FEATURE_RECORD_BYTES];
  std::size_t n;
  while ((n = std::fread(record, 1, sizeof record, f)) == sizeof record) {
    FeatureSample s;
    if (!unpack_sample(record, s)) {
      std::fclose(f);
      error = path + ": sample " + std::to_string(out.size()) + " is malformed";
      return false;
    }
    out.push_back(s);
  }
  std::fclose(f);
  if (n != 0) {
    error = path + " ends in an unfinished sample";
    return false;
  }
  return true;
}

FloatNet initial_net(std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  FloatNet n = zeros();
  // 40 inputs a view: sums start near 0.5 with a spread of about 0.2. The
  // buckets' own rows start at 0: every bucket starts as the shared rows.
  std::normal_distribution<float> first(0.0f, 0.2f / std::sqrt(static_cast<float>(ACTIVE_INPUTS)));
  for (float& w : n.shared) w = first(rng);
  std::fill(n.b1.begin(), n.b1.end(), 0.5f);
  std::normal_distribution<float> second(0.0f, 1.0f / std::sqrt(2.0f * H));
  for (float& w : n.w2) w = second(rng);
  std::fill(n.b2.begin(), n.b2.end(), 0.5f);
  std::normal_distribution<float> third(0.0f, 1.0f / std::sqrt(static_cast<float>(H2)));
  for (float& w : n.w3) w = third(rng);
  std::fill(n.b3.begin(), n.b3.end(), 0.5f);
  std::normal_distribution<float> out(0.0f, 0.1f);
  for (float& w : n.w4) w = out(rng);
  return n;
}

float float_output(const FloatNet& net, const FeatureSample& s) {
  Pass p;
  forward(net, s, p);
  return p.y;
}

double mean_loss(const FloatNet& net, const std::vector<FeatureSample>& samples, float lambda) {
  double sum = 0;
  for (const FeatureSample& s : samples) {
    const double e = sigmoid(float_output(net, s)) - target(s, lambda);
    sum += e * e;
  }
  return samples.empty() ? 0 : sum / static_cast<double>(samples.size());
}

TrainReport train(FloatNet& net, std::vector<FeatureSample> samples, const TrainOptions& options) {
  TrainReport report;
  std::mt19937_64 rng(options.seed);
  // The last positions are held out before any shuffle: the generator writes
  // game after game, so they are whole games, and no game's result is learnt
  // from its other positions and then tested on these.
  const auto held = static_cast<std::size_t>(static_cast<double>(samples.size()) * options.validation);
  report.validation_samples.assign(samples.end() - static_cast<std::ptrdiff_t>(held), samples.end());
  samples.resize(samples.size() - held);
  FloatNet g = zeros(), m = zeros(), v = zeros();
  std::vector<char> touched(IN, 0), touched_shared(SHARED, 0);
  constexpr float beta1 = 0.9f, beta2 = 0.999f, epsilon = 1e-8f;
  int step = 0;
  const auto adam = [&](float& w, float& grad, float& m1, float& m2, float limit, float c1, float c2) {
    m1 = beta1 * m1 + (1 - beta1) * grad;
    m2 = beta2 * m2 + (1 - beta2) * grad * grad;
    w = std::clamp(w - options.rate * (m1 / c1) / (std::sqrt(m2 / c2) + epsilon), -limit, limit);
    grad = 0.0f;
  };
  for (int epoch = 0; epoch < options.epochs; ++epoch) {
    std::shuffle(samples.begin(), samples.end(), rng);
    double sum = 0;
    for (std::size_t start = 0; start < samples.size(); start += static_cast<std::size_t>(options.batch)) {
      const std::size_t end = std::min(samples.size(), start + static_cast<std::size_t>(options.batch));
      const float scale = 1.0f / static_cast<float>(end - start);
      for (std::size_t i = start; i < end; ++i) {
        Pass p;
        forward(net, samples[i], p);
        const float q = sigmoid(p.y);
        const float e = q - target(samples[i], options.lambda);
        sum += static_cast<double>(e) * e;
        backward(net, samples[i], p, 2 * e * q * (1 - q) * scale, g, touched, touched_shared);
      }
      ++step;
      const float c1 = 1 - std::pow(beta1, static_cast<float>(step));
      const float c2 = 1 - std::pow(beta2, static_cast<float>(step));
      // The first layer's rows that no position of the batch used keep still (a lazy Adam).
      for (int r = 0; r < IN; ++r) {
        if (!touched[static_cast<std::size_t>(r)]) continue;
        touched[static_cast<std::size_t>(r)] = 0;
        for (std::size_t j = static_cast<std::size_t>(r) * H; j < static_cast<std::size_t>(r + 1) * H; ++j)
          adam(net.w1[j], g.w1[j], m.w1[j], v.w1[j], W1_LIMIT, c1, c2);
      }
      for (int r = 0; r < SHARED; ++r) {
        if (!touched_shared[static_cast<std::size_t>(r)]) continue;
        touched_shared[static_cast<std::size_t>(r)] = 0;
        for (std::size_t j = static_cast<std::size_t>(r) * H; j < static_cast<std::size_t>(r + 1) * H; ++j)
          adam(net.shared[j], g.shared[j], m.shared[j], v.shared[j], W1_LIMIT, c1, c2);
      }
      for_each_dense(net, g, m, v, [&](std::vector<float>& w, std::vector<float>& gw, std::vector<float>& m1,
                                       std::vector<float>& m2, float limit) {
        for (std::size_t j = 0; j < w.size(); ++j) adam(w[j], gw[j], m1[j], m2[j], limit, c1, c2);
      });
    }
    report.training_loss.push_back(samples.empty() ? 0 : sum / static_cast<double>(samples.size()));
    report.validation_loss.push_back(mean_loss(net, report.validation_samples, options.lambda));
    if (options.log) {
      char line[120];
      std::snprintf(line, sizeof line, "epoch %d: training loss %.6f, validation loss %.6f", epoch + 1,
                    report.training_loss.back(), report.validation_loss.back());
      options.log(line);
    }
  }
  return report;
}

std::unique_ptr<engine::nnue::Net> quantize(const FloatNet& f) {
  auto n = std::make_unique<engine::nnue::Net>();
  const float weight = 1 << engine::nnue::WEIGHT_SHIFT;
  // Half a step more in each bias before a shift: the shift then rounds instead of cutting down.
  const float half_sum = (1 << engine::nnue::SUM_SHIFT) / 2;
  for (int j = 0; j < H; ++j)
    n->bias1[j] = static_cast<std::int16_t>(rounded(f.b1[j] * SUM_SCALE + half_sum, -32767, 32767));
  for (int i = 0; i < IN; ++i)
    for (int j = 0; j < H; ++j)
      n->weight1[i][j] = static_cast<std::int16_t>(rounded(
          (f.w1[static_cast<std::size_t>(i) * H + j] + f.shared[static_cast<std::size_t>(i % SHARED) * H + j]) * SUM_SCALE,
          -32767, 32767));
  const float half = weight / 2;
  for (int o = 0; o < H2; ++o) {
    n->bias2[o] = rounded(f.b2[o] * weight * CLIP + half, -1e9f, 1e9f);
    for (int j = 0; j < 2 * H; ++j)
      n->weight2[o][j] = static_cast<std::int8_t>(rounded(f.w2[static_cast<std::size_t>(o) * 2 * H + j] * weight, -127, 127));
  }
  for (int o = 0; o < H3; ++o) {
    n->bias3[o] = rounded(f.b3[o] * weight * CLIP + half, -1e9f, 1e9f);
    for (int j = 0; j < H2; ++j) n->weight3[o][j] = static_cast<std::int8_t>(rounded(f.w3[o * H2 + j] * weight, -127, 127));
  }
  n->bias_out = rounded(f.b4[0] * OUT_SCALE * CLIP, -1e9f, 1e9f);
  for (int j = 0; j < H3; ++j) n->weight_out[j] = static_cast<std::int8_t>(rounded(f.w4[j] * OUT_SCALE, -127, 127));
  engine::nnue::prepare_net(*n);
  return n;
}

int engine_score(const engine::nnue::Net& net, const FeatureSample& s) {
  alignas(64) std::int16_t sums[2][H];
  for (int v = 0; v < 2; ++v) {
    std::memcpy(sums[v], net.bias1, sizeof net.bias1);
    for (int k = 0; k < ACTIVE_INPUTS; ++k)
      for (int j = 0; j < H; ++j) sums[v][j] = static_cast<std::int16_t>(sums[v][j] + net.weight1[s.inputs[v][k]][j]);
  }
  return engine::nnue::forward_plain(net, sums[0], sums[1]);
}

int largest_difference(const FloatNet& net, const engine::nnue::Net& quantized, const std::vector<FeatureSample>& samples) {
  int largest = 0;
  for (const FeatureSample& s : samples) {
    const int cp = static_cast<int>(std::lround(float_output(net, s) * SCORE_SCALE));
    largest = std::max(largest, std::abs(cp - engine_score(quantized, s)));
  }
  return largest;
}

}  // namespace tune
