#include "ChannelPostProcessor.h"

#include "SameBits.h"
#include "dsplib/Float4.h"
#include "dsplib/Float8.h"
#include "dsplib/StateVariableFilter.h"

namespace tevra {

void ChannelPostProcessor::Process(float gain, bool bypassLpg, float frequency, float hfBleed,
                                   float* x, size_t size) {
  GateLane lane;
  if (processGain(gain, bypassLpg, frequency, hfBleed, x, size, lane)) ProcessGates(&lane, 1, size);
}

bool ChannelPostProcessor::processGain(float gain, bool bypassLpg, float frequency, float hfBleed,
                                       float* x, size_t size, GateLane& lane) {
  if (size == 0) return false;
  float postGain = gain;
  if (gain < 0.0f) {
    const float pre = -gain;
    for (size_t i = 0; i < size; ++i) {
      const float s = x[i] * pre;
      const float d = (s < 0.0f ? -s : s) - limiterPeak;
      limiterPeak += d > 0.0f ? d * 0.05f : d * 0.00002f;
      x[i] = s * (limiterPeak > 1.0f ? 1.0f / limiterPeak : 1.0f) * 0.8f;
    }
    postGain = 1.0f;
  }

  if (bypassLpg) {
    for (size_t i = 0; i < size; ++i) {
      const float s = x[i] * postGain;
      x[i] = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
    }
    return false;
  }

  // The division in Set is taken again only when the cutoff moves.
  const float g = dsplib::FastTanPiCoarse(frequency);
  if (!SameBits(g, filter.g) || !(filter.r == 2.5f)) filter.Set(g, 2.5f);
  lane = {this, x, postGain, hfBleed};
  return true;
}

namespace {

using dsplib::Float4;
using GateLane = ChannelPostProcessor::GateLane;

constexpr size_t kChunk = 12;

// A part chunk, sample by sample (unused lanes and samples hold zeros).
void CopyIn(const GateLane* lanes, int count, size_t at, size_t m, float* block, int width) {
  for (size_t i = 0; i < kChunk; ++i)
    for (int k = 0; k < width; ++k)
      block[i * static_cast<size_t>(width) + static_cast<size_t>(k)] =
          k < count && i < m ? lanes[k].samples[at + i] : 0.0f;
}

// A whole chunk of every lane into rows of samples, four lanes by four
// samples at a time.
template <int G>
void TransposeIn(const GateLane* lanes, int count, size_t at, float (*block)[4 * G]) {
  for (int q = 0; q < G; ++q)
    for (size_t j = 0; j < kChunk; j += 4) {
      Float4 row[4];
      for (int t = 0; t < 4; ++t) {
        const int k = 4 * q + t;
        row[t] = k < count ? Float4::Load(lanes[k].samples + at + j) : Float4::Fill(0.0f);
      }
      Float4::Transpose(row[0], row[1], row[2], row[3]);
      for (int t = 0; t < 4; ++t) row[t].Store(block[j + static_cast<size_t>(t)] + 4 * q);
    }
}

template <int G>
void TransposeOut(const GateLane* lanes, int count, size_t at, const float (*block)[4 * G]) {
  for (int q = 0; q < G && 4 * q < count; ++q)
    for (size_t j = 0; j < kChunk; j += 4) {
      Float4 row[4];
      for (int t = 0; t < 4; ++t) row[t] = Float4::Load(block[j + static_cast<size_t>(t)] + 4 * q);
      Float4::Transpose(row[0], row[1], row[2], row[3]);
      for (int t = 0; t < 4; ++t) {
        const int k = 4 * q + t;
        if (k < count) row[t].Store(lanes[k].samples + at + j);
      }
    }
}

// A chunk of every lane into rows of samples, and back.
template <int kLanes>
void ChunkIn(const GateLane* lanes, int count, size_t at, size_t m, float (*block)[kLanes]) {
  if (m == kChunk)
    TransposeIn<kLanes / 4>(lanes, count, at, block);
  else
    CopyIn(lanes, count, at, m, block[0], kLanes);
}

template <int kLanes>
void ChunkOut(const GateLane* lanes, int count, size_t at, size_t m, const float (*block)[kLanes]) {
  if (m == kChunk)
    TransposeOut<kLanes / 4>(lanes, count, at, block);
  else
    for (int k = 0; k < count; ++k)
      for (size_t i = 0; i < m; ++i) lanes[k].samples[at + i] = block[i][k];
}

// Every lane's gain ramp, filter and state as rows. Unused lanes run on
// silence with a closed filter and are dropped.
template <int kLanes>
struct GateRows {
  alignas(32) float start[kLanes], step[kLanes], g[kLanes], r[kLanes], h[kLanes], bleed[kLanes], s1[kLanes],
      s2[kLanes];

  GateRows(const GateLane* lanes, int count, size_t size) {
    alignas(32) float target[kLanes];
    for (int k = count; k < kLanes; ++k)
      start[k] = target[k] = g[k] = r[k] = h[k] = bleed[k] = s1[k] = s2[k] = 0.0f;
    for (int k = 0; k < count; ++k) {
      const GateLane& lane = lanes[k];
      const ChannelPostProcessor& p = *lane.post;
      start[k] = p.previousGateGain;
      target[k] = lane.gain;
      g[k] = p.filter.g;
      r[k] = p.filter.r;
      h[k] = p.filter.h;
      bleed[k] = lane.hfBleed;
      s1[k] = p.filter.s1;
      s2[k] = p.filter.s2;
    }
    // The gain ramp spreads a gain change (after an engine switch) over the
    // block. Divided as a row: one by one the divisions held up the set-up.
    const float n = static_cast<float>(size);
    for (int k = 0; k < kLanes; ++k) step[k] = (target[k] - start[k]) / n;
  }

  // The gains reached (in start) and the states back to the lanes.
  void GiveBack(const GateLane* lanes, int count) const {
    for (int k = 0; k < count; ++k) {
      ChannelPostProcessor& p = *lanes[k].post;
      p.previousGateGain = start[k];
      p.filter.s1 = s1[k];
      p.filter.s2 = s2[k];
    }
  }
};

// Up to V::kLanes x G lanes (V = Float4 or, where built and the processor
// has AVX, Float8); the G groups advance together sample by sample, so their
// recurrences overlap in the pipeline.
template <class V, int G>
void ProcessGateGroups(const GateLane* lanes, int count, size_t size) {
  constexpr int W = V::kLanes;
  constexpr int kLanes = W * G;
  GateRows<kLanes> rows(lanes, count, size);
  V start[G], step[G], g[G], r[G], h[G], bleed[G], s1[G], s2[G], gain[G];
  for (int q = 0; q < G; ++q) {
    start[q] = V::Load(rows.start + W * q);
    step[q] = V::Load(rows.step + W * q);
    g[q] = V::Load(rows.g + W * q);
    r[q] = V::Load(rows.r + W * q);
    h[q] = V::Load(rows.h + W * q);
    bleed[q] = V::Load(rows.bleed + W * q);
    s1[q] = V::Load(rows.s1 + W * q);
    s2[q] = V::Load(rows.s2 + W * q);
    gain[q] = start[q];
  }

  for (size_t at = 0; at < size; at += kChunk) {
    const size_t m = size - at < kChunk ? size - at : kChunk;
    alignas(32) float block[kChunk][kLanes];
    ChunkIn<kLanes>(lanes, count, at, m, block);
    for (size_t i = 0; i < m; ++i) {
      const V n = V::Fill(static_cast<float>(at + i + 1));
      for (int q = 0; q < G; ++q) {
        gain[q] = start[q] + step[q] * n;
        const V x = V::Load(block[i] + W * q) * gain[q];
        const V lp = dsplib::StateVariableStep(x, g[q], r[q], h[q], s1[q], s2[q]).lp;
        (lp + (x - lp) * bleed[q]).Store(block[i] + W * q);
      }
    }
    ChunkOut<kLanes>(lanes, count, at, m, block);
  }

  for (int q = 0; q < G; ++q) {
    gain[q].Store(rows.start + W * q);
    s1[q].Store(rows.s1 + W * q);
    s2[q].Store(rows.s2 + W * q);
  }
  rows.GiveBack(lanes, count);
}

#if defined(DSPLIB_AVX_KERNELS)
template <int G>
DSPLIB_EIGHT_LANES void ProcessGateGroups8(const GateLane* lanes, int count, size_t size) {
  ProcessGateGroups<dsplib::Float8, G>(lanes, count, size);
}
#endif

}  // namespace

void ChannelPostProcessor::ProcessGates(const GateLane* lanes, int count, size_t size) {
  if (size == 0) return;
  for (int first = 0; first < count; first += 16) {
    const int n = count - first < 16 ? count - first : 16;
    if (n <= 4) ProcessGateGroups<Float4, 1>(lanes + first, n, size);
#if defined(DSPLIB_AVX_KERNELS)
    else if (dsplib::kHasAvx && n <= 8)
      ProcessGateGroups8<1>(lanes + first, n, size);
    else if (dsplib::kHasAvx)
      ProcessGateGroups8<2>(lanes + first, n, size);
#endif
    else if (n <= 8)
      ProcessGateGroups<Float4, 2>(lanes + first, n, size);
    else
      ProcessGateGroups<Float4, 4>(lanes + first, n, size);
  }
}

}  // namespace tevra
