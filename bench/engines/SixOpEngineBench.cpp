// One six-operator engine (one synth voice) at 48 kHz. Each call renders one
// of its two FM voices for twice the block, so per output sample the engine
// runs 12 operator samples.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "EngineBench.h"
#include "sixop/FmPatch.h"
#include "sixop/SixOpEngine.h"

namespace {

// 32 sounding patches of one algorithm, feedback 7, every operator at a
// sustaining level.
std::vector<uint8_t> BankOfAlgorithm(int algorithm) {
  std::vector<uint8_t> bank(osc::fm::kBankSize);
  for (int k = 0; k < osc::fm::kPatchesPerBank; ++k) {
    uint8_t* v = bank.data() + osc::fm::kPackedVoiceSize * k;
    osc::fm::PackInitVoice(v);
    for (int i = 0; i < 6; ++i) {
      uint8_t* op = v + 17 * i;
      op[0] = 80;
      op[1] = 50;
      op[2] = 40;
      op[3] = 30;
      op[4] = 99;
      op[5] = 90;
      op[6] = 85;
      op[7] = 0;
      op[13] = 2 << 2;  // velocity sensitivity
      op[14] = static_cast<uint8_t>(80 + 3 * i);
      op[15] = static_cast<uint8_t>(((1 + (i + k) % 4)) << 1);
      op[16] = static_cast<uint8_t>(k % 10);
    }
    v[110] = static_cast<uint8_t>(algorithm);
    v[111] = 7 | (1 << 3);
    v[112] = 40;    // LFO speed
    v[114] = 10;    // pitch modulation depth
    v[115] = 20;    // amplitude modulation depth
    v[116] = (4 << 1) | (3 << 4);
  }
  return bank;
}

void BM_SixOpEngine(benchmark::State& state) {
  const auto bank = BankOfAlgorithm(static_cast<int>(state.range(0)));
  enginebench::RenderOneSecond<osc::SixOpEngine>(state, bank.data());
  // Two six-operator samples per output sample: the per-voice cost.
  state.counters["cycles_per_six_op_sample"] = state.counters["cycles_per_sample"].value / 2.0;
  state.counters["ns_per_six_op_sample"] = state.counters["ns_per_sample"].value / 2.0;
}

// Eight engines rendered together as the voices render them; the cost is per
// six-operator sample of one engine, to compare with the one above.
void BM_SixOpEngineTogether(benchmark::State& state) {
  const auto bank = BankOfAlgorithm(static_cast<int>(state.range(0)));
  constexpr int kCount = osc::SixOpEngine::kMaxTogether;
  std::vector<enginebench::BenchEngine<osc::SixOpEngine>> benches;
  benches.reserve(kCount);
  osc::SixOpEngine* engines[kCount];
  float* outs[kCount];
  float* auxs[kCount];
  for (int e = 0; e < kCount; ++e) {
    benches.emplace_back(bank.data());
    engines[e] = benches.back().engine.get();
    outs[e] = benches.back().out;
    auxs[e] = benches.back().aux;
  }
  enginebench::TimeBlocks(state, enginebench::kBlocksPerSecond, [] {}, [&](int b) {
    osc::EngineParameters p[kCount];
    const osc::EngineParameters* pointers[kCount];
    for (int e = 0; e < kCount; ++e) {
      p[e] = enginebench::MovingParameters(b, static_cast<float>(e));
      p[e].trigger_flags = b % 400 == 0 ? (osc::TriggerEdge | osc::TriggerGateHigh)
                                        : osc::TriggerGateHigh;
      pointers[e] = &p[e];
    }
    osc::SixOpEngine::RenderTogether(engines, pointers, outs, auxs, kCount, 12);
    benchmark::DoNotOptimize(outs[0][0]);
  });
  state.counters["cycles_per_six_op_sample"] = state.counters["cycles_per_sample"].value / (2.0 * kCount);
  state.counters["ns_per_six_op_sample"] = state.counters["ns_per_sample"].value / (2.0 * kCount);
}

}  // namespace

// Algorithm 3 (index; the DX7's algorithm 4) runs a three-operator feedback
// chain, the longest serial path; 31 has the most carriers; 0 is typical.
BENCHMARK(BM_SixOpEngine)->Arg(3)->Arg(5)->Arg(0)->Arg(31)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SixOpEngineTogether)->Arg(3)->Arg(5)->Arg(0)->Arg(31)->Unit(benchmark::kMicrosecond);
