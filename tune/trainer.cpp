#include "tune/trainer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <numeric>
#include <random>
#include <thread>

#include "tune/output_file.h"
#include "tune/records.h"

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

// The second layer's sum for one output: eight partial sums, so that the
// compiler may keep them in vector registers (one sum in order it may not).
float dot(const float* w, const float* h) {
  float part[8] = {};
  for (int j = 0; j < 2 * H; j += 8)
    for (int k = 0; k < 8; ++k) part[k] += w[j + k] * h[j + k];
  return ((part[0] + part[4]) + (part[1] + part[5])) + ((part[2] + part[6]) + (part[3] + part[7]));
}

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
    const float z = n.b2[o] + dot(&n.w2[static_cast<std::size_t>(o) * 2 * H], p.h0);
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

using Tensor = std::vector<float> FloatNet::*;

float limit_of(Tensor t) {
  if (t == &FloatNet::w1 || t == &FloatNet::shared || t == &FloatNet::b1) return W1_LIMIT;
  if (t == &FloatNet::w2 || t == &FloatNet::w3) return W_LIMIT;
  if (t == &FloatNet::w4) return W4_LIMIT;
  return 1e6f;
}

// g += d over a first-layer row (not inlined: apart, the compiler keeps it in vector registers).
[[gnu::noinline]] void add_row(float* __restrict g, const float* __restrict d) {
  for (int j = 0; j < H; ++j) g[j] += d[j];
}

// Threads that sleep between jobs: a busy machine starts a new thread late
// (a millisecond and more), a sleeping one it wakes sooner. A job is open
// until the caller has done its own part; a thread that wakes after that
// leaves it alone, so no one waits for a late thread that has nothing to do.
class ThreadPool {
 public:
  explicit ThreadPool(int threads) {
    for (int t = 1; t < threads; ++t) threads_.emplace_back([this] { serve(); });
  }
  ~ThreadPool() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  int count() const { return static_cast<int>(threads_.size()) + 1; }

  // Runs job() on the caller's thread and on each thread that wakes while
  // the caller runs it; returns when all those calls are done. job() must
  // share its work out as it goes (each call takes what is left).
  void run(const std::function<void()>& job) {
    {
      const std::lock_guard lock(mutex_);
      job_ = &job;
      ++generation_;
      open_ = true;
    }
    wake_.notify_all();
    job();
    std::unique_lock lock(mutex_);
    open_ = false;
    done_.wait(lock, [this] { return running_ == 0; });
    job_ = nullptr;
  }

 private:
  void serve() {
    std::uint64_t seen = 0;
    for (;;) {
      const std::function<void()>* job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        if (!open_) continue;
        ++running_;
        job = job_;
      }
      (*job)();
      const std::lock_guard lock(mutex_);
      if (--running_ == 0) done_.notify_one();
    }
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void()>* job_ = nullptr;
  std::uint64_t generation_ = 0;
  bool open_ = false;
  int running_ = 0;
  bool stop_ = false;
};

// Calls f(i) for each i in [0, count) on the workers, each taking the next
// `chunk` of indices as it gets free: on a busy machine a thread that waits
// for a core holds up one chunk, not a fixed share.
template <typename F>
void share_out(ThreadPool& workers, std::size_t count, std::size_t chunk, F&& f) {
  std::atomic<std::size_t> next{0};
  const std::function<void()> work = [&] {
    for (std::size_t from; (from = next.fetch_add(chunk, std::memory_order_relaxed)) < count;)
      for (std::size_t i = from; i < std::min(count, from + chunk); ++i) f(i);
  };
  if (workers.count() == 1 || count <= chunk) work();
  else workers.run(work);
}

// A batch's gradient in two steps. First each sample, on any thread, goes
// up and down the net and keeps what its share of the gradient is made of:
// the layers' inputs and the loss's derivatives at their outputs. Then each
// weight's gradient is summed over the samples in the batch's order, a
// weight on one thread only. Every sum thus has the same terms in the same
// order however many threads there are: the same seed and data give the
// same net on any number of threads, and the same one as a plain loop.
class BatchGradient {
 public:
  // Works out the mean loss's gradient over samples[0..n) and hands it over
  // piece by piece: apply(tensor, offset, gradient, count), a tensor's
  // elements on one thread at a time; the rows of w1 and shared that no
  // sample uses are not handed over. Returns the sum of squared errors.
  template <typename Apply>
  double run(const FloatNet& net, const FeatureSample* samples, std::size_t n, float lambda, ThreadPool& threads,
             Apply&& apply) {
    resize(n);
    const float scale = 1.0f / static_cast<float>(n);
    // Item 0 sorts the rows' users (it needs only the inputs), the others are the samples.
    share_out(threads, n + 1, 16, [&](std::size_t i) {
      if (i == 0) sort_rows(samples, n);
      else down(net, samples[i - 1], lambda, scale, i - 1);
    });
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += static_cast<double>(error_[i]) * error_[i];
    share_out(threads, tasks_.size(), 4, [&](std::size_t k) { task(tasks_[k], n, apply); });
    return sum;
  }

 private:
  enum Kind { DENSE_W2, DENSE_REST, BIAS1, ROW, SHARED_ROW };
  struct Task {
    Kind kind;
    int index;
  };
  static constexpr int W2_BLOCK = 32;  // columns of w2 a task

  void resize(std::size_t n) {
    h0_.resize(n * 2 * H);
    d0_.resize(n * 2 * H);
    h1_.resize(n * H2);
    d1_.resize(n * H2);
    h2_.resize(n * H3);
    d2_.resize(n * H3);
    dy_.resize(n);
    error_.resize(n);
  }

  // Sample i's values: the layers' inputs h, the derivatives d at the
  // layers' outputs (0 where a clip cuts them off).
  void down(const FloatNet& n, const FeatureSample& s, float lambda, float scale, std::size_t i) {
    Pass p;
    forward(n, s, p);
    const float q = sigmoid(p.y);
    const float e = q - target(s, lambda);
    const float dy = 2 * e * q * (1 - q) * scale;
    error_[i] = e;
    dy_[i] = dy;
    float* h0 = &h0_[i * 2 * H];
    float* d0 = &d0_[i * 2 * H];
    float* d1 = &d1_[i * H2];
    float* d2 = &d2_[i * H3];
    std::copy(p.h0, p.h0 + 2 * H, h0);
    std::copy(p.h1, p.h1 + H2, &h1_[i * H2]);
    std::copy(p.h2, p.h2 + H3, &h2_[i * H3]);
    for (int j = 0; j < H3; ++j) d2[j] = inside(p.z2[j]) ? dy * n.w4[j] : 0.0f;
    float up1[H2] = {};
    for (int o = 0; o < H3; ++o) {
      if (d2[o] == 0.0f) continue;
      for (int j = 0; j < H2; ++j) up1[j] += d2[o] * n.w3[o * H2 + j];
    }
    for (int j = 0; j < H2; ++j) d1[j] = inside(p.z1[j]) ? up1[j] : 0.0f;
    std::fill(d0, d0 + 2 * H, 0.0f);
    for (int o = 0; o < H2; ++o) {
      if (d1[o] == 0.0f) continue;
      const float* w = &n.w2[static_cast<std::size_t>(o) * 2 * H];
      for (int j = 0; j < 2 * H; ++j) d0[j] += d1[o] * w[j];
    }
    for (int j = 0; j < 2 * H; ++j)
      if (!inside(p.sum[j])) d0[j] = 0.0f;
  }

  // The (sample, view) pairs that use each first-layer row, in the batch's
  // order (a counting sort), and the tasks of the second step.
  void sort_rows(const FeatureSample* samples, std::size_t n) {
    tasks_.clear();
    for (int b = 0; b < 2 * H / W2_BLOCK; ++b) tasks_.push_back({DENSE_W2, b});
    tasks_.push_back({DENSE_REST, 0});
    tasks_.push_back({BIAS1, 0});
    sort(samples, n, IN, 1, row_start_, row_users_, ROW);
    sort(samples, n, SHARED, SHARED, shared_start_, shared_users_, SHARED_ROW);
  }

  void sort(const FeatureSample* samples, std::size_t n, int rows, int modulus, std::vector<std::uint32_t>& start,
            std::vector<std::uint32_t>& users, Kind kind) {
    const auto row_of = [&](FeatureInput input) { return modulus == 1 ? input : input % modulus; };
    start.assign(static_cast<std::size_t>(rows) + 1, 0);
    for (std::size_t i = 0; i < n; ++i)
      for (const auto& view : samples[i].inputs)
        for (const FeatureInput input : view) ++start[static_cast<std::size_t>(row_of(input)) + 1];
    for (int r = 0; r < rows; ++r) {
      if (start[static_cast<std::size_t>(r) + 1] != 0) tasks_.push_back({kind, r});
      start[static_cast<std::size_t>(r) + 1] += start[static_cast<std::size_t>(r)];
    }
    users.resize(n * 2 * ACTIVE_INPUTS);
    fill_.assign(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t v = 0; v < 2; ++v)
        for (const FeatureInput input : samples[i].inputs[v])
          users[fill_[static_cast<std::size_t>(row_of(input))]++] = static_cast<std::uint32_t>(i * 2 + v);
  }

  template <typename Apply>
  void task(const Task& t, std::size_t n, Apply& apply) {
    switch (t.kind) {
      case ROW:
      case SHARED_ROW: {
        const bool own = t.kind == ROW;
        const std::vector<std::uint32_t>& start = own ? row_start_ : shared_start_;
        const std::vector<std::uint32_t>& users = own ? row_users_ : shared_users_;
        float g[H] = {};
        const auto r = static_cast<std::size_t>(t.index);
        for (std::uint32_t u = start[r]; u < start[r + 1]; ++u) add_row(g, &d0_[static_cast<std::size_t>(users[u]) * H]);
        apply(own ? &FloatNet::w1 : &FloatNet::shared, r * H, g, H);
        break;
      }
      case BIAS1: {
        float g[H] = {};
        for (std::size_t i = 0; i < n; ++i) {
          const float* d = &d0_[i * 2 * H];
          for (int j = 0; j < H; ++j) g[j] += d[j] + d[H + j];
        }
        apply(&FloatNet::b1, 0, g, H);
        break;
      }
      case DENSE_W2: {
        const int first = t.index * W2_BLOCK;
        float g[H2][W2_BLOCK] = {};
        for (std::size_t i = 0; i < n; ++i) {
          const float* h = &h0_[i * 2 * H + static_cast<std::size_t>(first)];
          for (int o = 0; o < H2; ++o) {
            const float d = d1_[i * H2 + static_cast<std::size_t>(o)];
            if (d == 0.0f) continue;
            for (int j = 0; j < W2_BLOCK; ++j) g[o][j] += d * h[j];
          }
        }
        for (int o = 0; o < H2; ++o)
          apply(&FloatNet::w2, static_cast<std::size_t>(o) * 2 * H + static_cast<std::size_t>(first), g[o], W2_BLOCK);
        break;
      }
      case DENSE_REST: {
        float b2[H2] = {}, w3[H3 * H2] = {}, b3[H3] = {}, w4[H3] = {}, b4 = 0;
        for (std::size_t i = 0; i < n; ++i) {
          const float* d1 = &d1_[i * H2];
          const float* h1 = &h1_[i * H2];
          const float* d2 = &d2_[i * H3];
          const float* h2 = &h2_[i * H3];
          b4 += dy_[i];
          for (int j = 0; j < H3; ++j) w4[j] += dy_[i] * h2[j];
          for (int o = 0; o < H3; ++o) {
            if (d2[o] == 0.0f) continue;
            b3[o] += d2[o];
            for (int j = 0; j < H2; ++j) w3[o * H2 + j] += d2[o] * h1[j];
          }
          for (int o = 0; o < H2; ++o)
            if (d1[o] != 0.0f) b2[o] += d1[o];
        }
        apply(&FloatNet::b2, 0, b2, H2);
        apply(&FloatNet::w3, 0, w3, H3 * H2);
        apply(&FloatNet::b3, 0, b3, H3);
        apply(&FloatNet::w4, 0, w4, H3);
        apply(&FloatNet::b4, 0, &b4, 1);
        break;
      }
    }
  }

  std::vector<float> h0_, d0_, h1_, d1_, h2_, d2_, dy_, error_;
  std::vector<std::uint32_t> row_start_, row_users_, shared_start_, shared_users_, fill_;
  std::vector<Task> tasks_;
};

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

constexpr float ADAM_BETA1 = 0.9f, ADAM_BETA2 = 0.999f, ADAM_EPSILON = 1e-8f;
struct Adam {
  float rate, c1, c2;  // the step, and the two moments' bias corrections
  float limit;         // the weights stay within +-limit
};

// Adam on `count` weights with their moments (apart, and branchless, so that it runs in vector registers).
[[gnu::noinline]] void adam_step(float* __restrict w, float* __restrict m1, float* __restrict m2,
                                 const float* __restrict grad, std::size_t count, Adam a) {
  for (std::size_t j = 0; j < count; ++j) {
    m1[j] = ADAM_BETA1 * m1[j] + (1 - ADAM_BETA1) * grad[j];
    m2[j] = ADAM_BETA2 * m2[j] + (1 - ADAM_BETA2) * grad[j] * grad[j];
    const float moved = w[j] - a.rate * (m1[j] / a.c1) / (std::sqrt(m2[j] / a.c2) + ADAM_EPSILON);
    w[j] = std::min(std::max(moved, -a.limit), a.limit);
  }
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
    for (const FeatureInput i : view)
      if (i >= IN) return false;
  return s.result >= -1 && s.result <= 1;
}

bool read_samples(const std::string& path, std::vector<FeatureSample>& out, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = "cannot open " + path;
    return false;
  }
  bool cut = false;
  const bool read = read_records<FEATURE_RECORD_BYTES>(f, path, "sample", false, cut, error,
                                                       [&](const std::uint8_t (&record)[FEATURE_RECORD_BYTES]) {
                                                         FeatureSample s;
                                                         if (!unpack_sample(record, s)) return false;
                                                         out.push_back(s);
                                                         return true;
                                                       });
  std::fclose(f);
  return read;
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

namespace {

double mean_loss(const FloatNet& net, const std::vector<FeatureSample>& samples, float lambda, ThreadPool& workers) {
  std::vector<double> errors(samples.size());
  share_out(workers, samples.size(), 64, [&](std::size_t i) {
    const double e = sigmoid(float_output(net, samples[i])) - target(samples[i], lambda);
    errors[i] = e * e;
  });
  double sum = 0;  // in order: the same on any number of threads
  for (const double e : errors) sum += e;
  return samples.empty() ? 0 : sum / static_cast<double>(samples.size());
}

}  // namespace

double mean_loss(const FloatNet& net, const std::vector<FeatureSample>& samples, float lambda, int threads) {
  ThreadPool workers(std::max(1, threads));
  return mean_loss(net, samples, lambda, workers);
}

FloatNet batch_gradient(const FloatNet& net, const std::vector<FeatureSample>& samples, float lambda, int threads) {
  FloatNet g = zeros();
  if (samples.empty()) return g;
  BatchGradient batch;
  ThreadPool workers(std::max(1, threads));
  batch.run(net, samples.data(), samples.size(), lambda, workers,
            [&](Tensor t, std::size_t at, const float* grad, std::size_t count) { std::copy(grad, grad + count, &(g.*t)[at]); });
  return g;
}

float decayed_rate(const TrainOptions& o, int epoch, int step, int steps) {
  switch (o.decay) {
    case Decay::cosine:
      return o.rate * 0.5f * (1 + std::cos(3.14159265f * static_cast<float>(step) / static_cast<float>(std::max(1, steps))));
    case Decay::step:
      return o.rate * std::pow(0.3f, static_cast<float>(3 * epoch / std::max(1, o.epochs)));
    case Decay::none:
      break;
  }
  return o.rate;
}

TrainReport train(FloatNet& net, std::vector<FeatureSample> samples, const TrainOptions& options) {
  TrainReport report;
  std::mt19937_64 rng(options.seed);
  ThreadPool threads(std::max(1, options.threads));
  // The last positions are held out before any shuffle: the generator writes
  // game after game, so they are whole games, and no game's result is learnt
  // from its other positions and then tested on these.
  const auto held = static_cast<std::size_t>(static_cast<double>(samples.size()) * options.validation);
  report.validation_samples.assign(samples.end() - static_cast<std::ptrdiff_t>(held), samples.end());
  samples.resize(samples.size() - held);
  FloatNet m = zeros(), v = zeros();
  BatchGradient batch;
  int step = 0;
  const auto batches = (samples.size() + static_cast<std::size_t>(options.batch) - 1) / static_cast<std::size_t>(options.batch);
  const auto steps = static_cast<int>(batches) * options.epochs;
  FloatNet best;
  for (int epoch = 0; epoch < options.epochs; ++epoch) {
    std::shuffle(samples.begin(), samples.end(), rng);
    double sum = 0;
    for (std::size_t start = 0; start < samples.size(); start += static_cast<std::size_t>(options.batch)) {
      const std::size_t end = std::min(samples.size(), start + static_cast<std::size_t>(options.batch));
      ++step;
      const float c1 = 1 - std::pow(ADAM_BETA1, static_cast<float>(step));
      const float c2 = 1 - std::pow(ADAM_BETA2, static_cast<float>(step));
      const float rate = decayed_rate(options, epoch, step - 1, steps);
      // Adam; the first layer's rows that no position of the batch used keep
      // still (a lazy Adam), and so does their L2 pull.
      const auto adam = [&](Tensor t, std::size_t at, const float* grad, std::size_t count) {
        float pulled[H];
        if (t == &FloatNet::w1 && options.l2 > 0) {
          for (std::size_t j = 0; j < count; ++j) pulled[j] = grad[j] + options.l2 * net.w1[at + j];
          grad = pulled;
        }
        adam_step(&(net.*t)[at], &(m.*t)[at], &(v.*t)[at], grad, count, Adam{rate, c1, c2, limit_of(t)});
      };
      sum += batch.run(net, &samples[start], end - start, options.lambda, threads, adam);
    }
    report.training_loss.push_back(samples.empty() ? 0 : sum / static_cast<double>(samples.size()));
    report.validation_loss.push_back(mean_loss(net, report.validation_samples, options.lambda, threads));
    if (options.log) {
      char line[120];
      std::snprintf(line, sizeof line, "epoch %d: training loss %.6f, validation loss %.6f", epoch + 1,
                    report.training_loss.back(), report.validation_loss.back());
      options.log(line);
    }
    const auto& losses = report.validation_loss;
    if (!options.keep_best || held == 0 || report.kept_epoch == 0 || losses.back() < losses[report.kept_epoch - 1]) {
      report.kept_epoch = epoch + 1;
      if (options.keep_best && held > 0 && epoch + 1 < options.epochs) best = net;
    }
  }
  if (report.kept_epoch != options.epochs && report.kept_epoch > 0) {
    net = std::move(best);
    if (options.log) options.log("kept the net of epoch " + std::to_string(report.kept_epoch));
  }
  return report;
}

namespace {

// Rounded one by one, a unit's weights still add up to an error of one sign
// in most positions, since the units below are never negative: a constant
// shift of the unit, which the rounding of 512 weights makes as large as a
// few steps of 1/127. Each bias takes back its unit's mean error over the
// calibration positions, layer after layer, so that each layer's correction
// sees the one below already made.
void correct_biases(const FloatNet& f, engine::nnue::Net& n, const std::vector<FeatureSample>& calibration) {
  if (calibration.empty()) return;
  const double count = static_cast<double>(calibration.size());
  const double unit = static_cast<double>(1 << engine::nnue::WEIGHT_SHIFT) * CLIP;
  // Each layer's integer sums before the shift against the float ones in the same units.
  for (int layer = 0; layer < 3; ++layer) {
    double error[H2 > H3 ? H2 : H3] = {};
    for (const FeatureSample& s : calibration) {
      Pass p;
      forward(f, s, p);
      engine::nnue::Activations a;
      const int out = engine_score(n, s, &a);
      if (layer == 0)
        for (int o = 0; o < H2; ++o) error[o] += p.z1[o] * unit - a.sum1[o];
      else if (layer == 1)
        for (int o = 0; o < H3; ++o) error[o] += p.z2[o] * unit - a.sum2[o];
      else
        error[0] += (p.y * SCORE_SCALE - out) * engine::nnue::OUTPUT_DIVISOR;
    }
    if (layer == 0)
      for (int o = 0; o < H2; ++o) n.bias2[o] += static_cast<int>(std::lround(error[o] / count));
    else if (layer == 1)
      for (int o = 0; o < H3; ++o) n.bias3[o] += static_cast<int>(std::lround(error[o] / count));
    else
      n.bias_out += static_cast<int>(std::lround(error[0] / count));
  }
}

}  // namespace

std::unique_ptr<engine::nnue::Net> quantize(const FloatNet& f, const std::vector<FeatureSample>& calibration) {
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
  correct_biases(f, *n, calibration);
  engine::nnue::prepare_net(*n);
  return n;
}

FloatNet dequantize(const engine::nnue::Net& n) {
  FloatNet f = zeros();
  const float weight = 1 << engine::nnue::WEIGHT_SHIFT;
  const float half_sum = (1 << engine::nnue::SUM_SHIFT) / 2;
  for (int j = 0; j < H; ++j) f.b1[j] = (static_cast<float>(n.bias1[j]) - half_sum) / SUM_SCALE;
  constexpr int BUCKETS = IN / SHARED;
  for (int r = 0; r < SHARED; ++r)
    for (int j = 0; j < H; ++j) {
      double total = 0;
      for (int b = 0; b < BUCKETS; ++b) total += n.weight1[b * SHARED + r][j];
      const float mean = static_cast<float>(total / BUCKETS) / SUM_SCALE;
      f.shared[static_cast<std::size_t>(r) * H + j] = mean;
      for (int b = 0; b < BUCKETS; ++b)
        f.w1[static_cast<std::size_t>(b * SHARED + r) * H + j] =
            static_cast<float>(n.weight1[b * SHARED + r][j]) / SUM_SCALE - mean;
    }
  const float half = weight / 2;
  for (int o = 0; o < H2; ++o) {
    f.b2[o] = (static_cast<float>(n.bias2[o]) - half) / (weight * CLIP);
    for (int j = 0; j < 2 * H; ++j) f.w2[static_cast<std::size_t>(o) * 2 * H + j] = n.weight2[o][j] / weight;
  }
  for (int o = 0; o < H3; ++o) {
    f.b3[o] = (static_cast<float>(n.bias3[o]) - half) / (weight * CLIP);
    for (int j = 0; j < H2; ++j) f.w3[static_cast<std::size_t>(o) * H2 + j] = n.weight3[o][j] / weight;
  }
  f.b4[0] = static_cast<float>(n.bias_out) / (OUT_SCALE * CLIP);
  for (int j = 0; j < H3; ++j) f.w4[j] = n.weight_out[j] / OUT_SCALE;
  return f;
}

int engine_score(const engine::nnue::Net& net, const FeatureSample& s, engine::nnue::Activations* seen) {
  alignas(64) std::int16_t sums[2][H];
  for (int v = 0; v < 2; ++v) {
    std::memcpy(sums[v], net.bias1, sizeof net.bias1);
    for (int k = 0; k < ACTIVE_INPUTS; ++k)
      for (int j = 0; j < H; ++j) sums[v][j] = static_cast<std::int16_t>(sums[v][j] + net.weight1[s.inputs[v][k]][j]);
  }
  return engine::nnue::forward_plain(net, sums[0], sums[1], seen);
}

int largest_difference(const FloatNet& net, const engine::nnue::Net& quantized, const std::vector<FeatureSample>& samples) {
  int largest = 0;
  for (const FeatureSample& s : samples) {
    const int cp = static_cast<int>(std::lround(float_output(net, s) * SCORE_SCALE));
    largest = std::max(largest, std::abs(cp - engine_score(quantized, s)));
  }
  return largest;
}

QuantizationReport quantization_report(const FloatNet& net, const engine::nnue::Net& quantized,
                                       const std::vector<FeatureSample>& samples) {
  QuantizationReport r;
  if (samples.empty()) return r;
  double total = 0, signed_total = 0, layer[3] = {};
  for (const FeatureSample& s : samples) {
    Pass p;
    forward(net, s, p);
    engine::nnue::Activations a;
    const int difference = static_cast<int>(std::lround(p.y * SCORE_SCALE)) - engine_score(quantized, s, &a);
    total += std::abs(difference);
    signed_total += difference;
    r.largest = std::max(r.largest, std::abs(difference));
    for (int j = 0; j < 2 * H; ++j) layer[0] += std::abs(p.h0[j] * CLIP - a.in[j]) / (2 * H);
    for (int j = 0; j < H2; ++j) layer[1] += std::abs(p.h1[j] * CLIP - a.h1[j]) / H2;
    for (int j = 0; j < H3; ++j) layer[2] += std::abs(p.h2[j] * CLIP - a.h2[j]) / H3;
  }
  const auto n = static_cast<double>(samples.size());
  r.mean = total / n;
  r.signed_mean = signed_total / n;
  for (int l = 0; l < 3; ++l) r.layer[l] = layer[l] / n;
  return r;
}

namespace {

constexpr char FLOAT_MAGIC[8] = {'T', 'K', 'F', 'L', 'O', 'A', 'T', '1'};

std::vector<float> FloatNet::* const float_tensors[] = {&FloatNet::w1, &FloatNet::b1, &FloatNet::w2, &FloatNet::b2,
                                                        &FloatNet::w3, &FloatNet::b3, &FloatNet::w4, &FloatNet::b4,
                                                        &FloatNet::shared};

}  // namespace

bool save_float_net(const FloatNet& net, const std::string& path, std::string& error) {
  OutputFile out(path);
  std::FILE* f = out.open(error);
  if (f == nullptr) return false;
  bool ok = std::fwrite(FLOAT_MAGIC, 1, sizeof FLOAT_MAGIC, f) == sizeof FLOAT_MAGIC;
  for (const auto t : float_tensors) {
    const auto count = static_cast<std::uint64_t>((net.*t).size());
    ok = ok && std::fwrite(&count, sizeof count, 1, f) == 1 &&
         std::fwrite((net.*t).data(), sizeof(float), (net.*t).size(), f) == (net.*t).size();
  }
  if (!ok) {
    error = "cannot write " + path;
    return false;
  }
  return out.commit(error);
}

namespace {

// Reads the file into `net`, whose tensors are already of the sizes that the
// file must hold; anything else is "not a float net of `shape`".
bool read_float_file(const std::string& path, FloatNet& net, std::string& error, const std::string& shape) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = "cannot open " + path;
    return false;
  }
  char magic[sizeof FLOAT_MAGIC];
  bool ok = std::fread(magic, 1, sizeof magic, f) == sizeof magic && std::memcmp(magic, FLOAT_MAGIC, sizeof magic) == 0;
  for (const auto t : float_tensors) {
    std::uint64_t count = 0;
    ok = ok && std::fread(&count, sizeof count, 1, f) == 1 && count == (net.*t).size() &&
         std::fread((net.*t).data(), sizeof(float), (net.*t).size(), f) == (net.*t).size();
  }
  ok = ok && std::fgetc(f) == EOF;
  std::fclose(f);
  if (!ok) error = path + " is not a float net of " + shape;
  return ok;
}

}  // namespace

bool load_float_net(const std::string& path, FloatNet& net, std::string& error) {
  FloatNet loaded = zeros();
  if (!read_float_file(path, loaded, error, "this architecture")) return false;
  net = std::move(loaded);
  return true;
}

bool load_widened_float_net(const std::string& path, FloatNet& net, std::string& error) {
  constexpr int NARROW = 9;
  FloatNet loaded = zeros();
  std::vector<float> wide = std::move(loaded.w1);
  loaded.w1.assign(static_cast<std::size_t>(NARROW) * SHARED * H, 0.0f);
  static constexpr auto narrow_name = engine::nnue::architecture_name(NARROW, H);
  std::string shape = "'";
  shape.append(narrow_name.data()).append("'");
  if (!read_float_file(path, loaded, error, shape)) return false;
  // Each king square's bucket in either layout, by the engine's own mapping
  // (a square and its mirror image share both): every bucket is written.
  for (int square = 1; square <= 81; ++square) {
    const auto narrow = static_cast<std::size_t>(engine::nnue::king_view_in(NARROW, SENTE, square).base);
    const auto own = static_cast<std::size_t>(engine::nnue::king_view(SENTE, square).base);
    std::copy_n(&loaded.w1[narrow * H], static_cast<std::size_t>(SHARED) * H, &wide[own * H]);
  }
  loaded.w1 = std::move(wide);
  net = std::move(loaded);
  return true;
}

}  // namespace tune
