#include "audio/ChannelPostProcessor.h"

#include "audio/SameBits.h"
#include "engines/dsplib/Float4.h"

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

// Up to 4 x G lanes; the G groups of four advance together sample by sample,
// so their recurrences overlap in the pipeline.
template <int G>
void ProcessGateGroups(const GateLane* lanes, int count, size_t size) {
  constexpr int kLanes = 4 * G;
  // Unused lanes run on silence with a closed filter and are dropped.
  alignas(16) float start[kLanes] = {}, step[kLanes] = {}, g[kLanes] = {}, r[kLanes] = {},
                    h[kLanes] = {}, bleed[kLanes] = {}, s1[kLanes] = {}, s2[kLanes] = {};
  for (int k = 0; k < count; ++k) {
    const GateLane& lane = lanes[k];
    const ChannelPostProcessor& p = *lane.post;
    // The gain ramp spreads a gain change (after an engine switch) over the block.
    start[k] = p.previousGateGain;
    step[k] = (lane.gain - p.previousGateGain) / static_cast<float>(size);
    g[k] = p.filter.g;
    r[k] = p.filter.r;
    h[k] = p.filter.h;
    bleed[k] = lane.hfBleed;
    s1[k] = p.filter.s1;
    s2[k] = p.filter.s2;
  }
  Float4 start4[G], step4[G], g4[G], r4[G], h4[G], bleed4[G], s14[G], s24[G], gain4[G];
  for (int q = 0; q < G; ++q) {
    start4[q] = Float4::Load(start + 4 * q);
    step4[q] = Float4::Load(step + 4 * q);
    g4[q] = Float4::Load(g + 4 * q);
    r4[q] = Float4::Load(r + 4 * q);
    h4[q] = Float4::Load(h + 4 * q);
    bleed4[q] = Float4::Load(bleed + 4 * q);
    s14[q] = Float4::Load(s1 + 4 * q);
    s24[q] = Float4::Load(s2 + 4 * q);
    gain4[q] = start4[q];
  }

  for (size_t at = 0; at < size; at += kChunk) {
    const size_t m = size - at < kChunk ? size - at : kChunk;
    alignas(16) float block[kChunk][kLanes];
    if (m == kChunk)
      TransposeIn<G>(lanes, count, at, block);
    else
      CopyIn(lanes, count, at, m, block[0], kLanes);
    for (size_t i = 0; i < m; ++i) {
      const Float4 n = Float4::Fill(static_cast<float>(at + i + 1));
      for (int q = 0; q < G; ++q) {
        gain4[q] = start4[q] + step4[q] * n;
        const Float4 x = Float4::Load(block[i] + 4 * q) * gain4[q];
        // StateVariableFilter::Process, term for term.
        const Float4 hp = (x - r4[q] * s14[q] - g4[q] * s14[q] - s24[q]) * h4[q];
        const Float4 bp = g4[q] * hp + s14[q];
        s14[q] = g4[q] * hp + bp;
        const Float4 lp = g4[q] * bp + s24[q];
        s24[q] = g4[q] * bp + lp;
        (lp + (x - lp) * bleed4[q]).Store(block[i] + 4 * q);
      }
    }
    if (m == kChunk)
      TransposeOut<G>(lanes, count, at, block);
    else
      for (int k = 0; k < count; ++k)
        for (size_t i = 0; i < m; ++i) lanes[k].samples[at + i] = block[i][k];
  }

  alignas(16) float gains[kLanes];
  for (int q = 0; q < G; ++q) {
    gain4[q].Store(gains + 4 * q);
    s14[q].Store(s1 + 4 * q);
    s24[q].Store(s2 + 4 * q);
  }
  for (int k = 0; k < count; ++k) {
    ChannelPostProcessor& p = *lanes[k].post;
    p.previousGateGain = gains[k];
    p.filter.s1 = s1[k];
    p.filter.s2 = s2[k];
  }
}

}  // namespace

void ChannelPostProcessor::ProcessGates(const GateLane* lanes, int count, size_t size) {
  if (size == 0) return;
  for (int first = 0; first < count; first += 16) {
    const int n = count - first < 16 ? count - first : 16;
    if (n <= 4)
      ProcessGateGroups<1>(lanes + first, n, size);
    else if (n <= 8)
      ProcessGateGroups<2>(lanes + first, n, size);
    else
      ProcessGateGroups<4>(lanes + first, n, size);
  }
}

}  // namespace tevra
