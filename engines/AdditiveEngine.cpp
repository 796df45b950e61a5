/*
 * Renders the additive voice: a window over harmonic index, shaped by morph, harmonics and timbre,
 * sets target levels for 24 main and eight organ harmonics. The targets are cached until a control
 * changes. The arena buffer glides toward them and is renormalised in place every block, so its
 * contents carry over between blocks. Three 12-harmonic banks then render from that buffer in one
 * call: harmonics 1 to 12 are written to out, 13 to 24 are added to it, and the organ bank goes to
 * aux.
 */
#include "AdditiveEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsplib/BufferAllocator.h"
#include "dsplib/Pitch.h"
#include "dsplib/Sine.h"

namespace osc {

const int32_t integer_harmonics[24] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                       12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};

namespace {

constexpr int kNumMainHarmonics = 24;
constexpr int kNumOrganHarmonics = 8;
constexpr int kOrganHarmonics[kNumOrganHarmonics] = {1, 2, 3, 4, 6, 8, 10, 12};
constexpr int kOrganOffset = 24;
constexpr float kSmoothing = 0.001f;
// Keeps the normalisation finite when every target is 0: the amplitudes then
// decay instead.
constexpr float kSumFloor = 0.001f;

struct Window {
  float width;   // small: spread over many harmonics; near 2: about one
  float ripple;  // bumps inside the window
  float margin;  // lets the centre run past both ends

  // The result is zero once |distance_index - centre| reaches 1 / width. Closer in, it is a
  // squared edge falloff with a cosine ripple, raised to the fourth power to sharpen the peak.
  float Target(float distance_index, float centre) const {
    const float d = width * std::fabs(distance_index - centre);
    const float edge = std::max(1.0f - d, 0.0f);
    const float g = 4.0f * edge * edge * (1.0f + dsplib::CosineLookup(ripple * d));
    const float g2 = g * g;
    return g2 * g2;
  }
};

}  // namespace

void AdditiveEngine::Init(dsplib::BufferAllocator* allocator) {
  low_bank_.Init();
  high_bank_.Init();
  organ_bank_.Init();
  // With no allocator the buffer stays null, and Render then writes silence.
  amplitudes_ = allocator ? allocator->Allocate<float>(kNumAmplitudes) : nullptr;
}

void AdditiveEngine::Reset() {
  if (amplitudes_) std::memset(amplitudes_, 0, kNumAmplitudes * sizeof(float));
}

void AdditiveEngine::Render(const EngineParameters& parameters, float* out, float* aux,
                            size_t size, bool*) {
  if (size == 0) return;
  if (amplitudes_ == nullptr) {
    std::fill(out, out + size, 0.0f);
    std::fill(aux, aux + size, 0.0f);
    return;
  }
  const float m = parameters.morph;
  const float h = parameters.harmonics;
  const float t = parameters.timbre;
  const float f0 = dsplib::NoteToCyclesPerSample(parameters.pitch, sample_rate);

  if (!(targets_valid_ && t == targets_timbre_ && m == targets_morph_ && h == targets_harmonics_)) {
    const float v = m * (1.0f - 0.6f * h);
    Window window;
    // Example: morph 1 and harmonics 0 give width 2, ripple 0 and margin -0.5. Timbre 0 then puts
    // the centre at 0.25, so only index 0 (harmonic 1) lies within 0.5 and gets a nonzero target.
    window.width = 0.01f + 1.99f * v * v * v;
    window.ripple = 16.0f * h * h;
    window.margin = (1.0f / window.width - 1.0f) / (window.ripple + 1.0f);
    const float e = window.margin;
    const float centre = t * (23.0f + e) - 0.5f * e;
    for (int k = 0; k < kNumMainHarmonics; ++k)
      main_targets_[k] = window.Target(static_cast<float>(k), centre);
    const float organ_centre = t * (7.0f + e) - 0.5f * e;
    for (int j = 0; j < kNumOrganHarmonics; ++j)
      organ_targets_[j] = window.Target(static_cast<float>(j), organ_centre);
    targets_valid_ = true;
    targets_timbre_ = t;
    targets_morph_ = m;
    targets_harmonics_ = h;
  }

  // Amplitudes glide once per block, then are normalised in place so the
  // loudness stays even whatever the window.
  float sum = kSumFloor;
  for (int k = 0; k < kNumMainHarmonics; ++k) {
    float& a = amplitudes_[integer_harmonics[k]];
    dsplib::OnePoleSmooth(a, main_targets_[k], kSmoothing);
    sum += a;
  }
  const float scale = 1.0f / sum;
  for (int k = 0; k < kNumMainHarmonics; ++k) amplitudes_[k] *= scale;

  float organ_sum = kSumFloor;
  for (int j = 0; j < kNumOrganHarmonics; ++j) {
    // Organ harmonic h lives in slot 23 + h. The slots of 5, 7, 9 and 11 are not written here, so
    // after Reset they stay zero.
    float& a = amplitudes_[kOrganOffset + kOrganHarmonics[j] - 1];
    dsplib::OnePoleSmooth(a, organ_targets_[j], kSmoothing);
    organ_sum += a;
  }
  const float organ_scale = 1.0f / organ_sum;
  for (int j = 0; j < kNumOrganHarmonics; ++j)
    amplitudes_[kOrganOffset + kOrganHarmonics[j] - 1] *= organ_scale;

  using Bank = HarmonicOscillator<12>;
  // The high bank starts at harmonic 13 and adds to out, so it must come after the low bank, which
  // writes out.
  const Bank::Job jobs[3] = {{&low_bank_, 1, amplitudes_, out},
                             {&high_bank_, 13, amplitudes_ + 12, out},
                             {&organ_bank_, 1, amplitudes_ + kOrganOffset, aux}};
  Bank::RenderBanks(jobs, f0, size);
}

}  // namespace osc
