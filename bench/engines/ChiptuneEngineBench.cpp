#include "ChiptuneEngine.h"
#include "EngineBench.h"

namespace {

// The voice runs the chiptune free (chord mode, five squares) in every block
// but the first after a switch to it.
class FreeRunningChiptune : public osc::ChiptuneEngine {
 public:
  void Render(const osc::EngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override {
    osc::EngineParameters p = parameters;
    p.trigger_flags = osc::TriggerFreeRunning;
    ChiptuneEngine::Render(p, out, aux, size, already_enveloped);
  }
};

}  // namespace

static void BM_ChiptuneEngine(benchmark::State& state) {
  enginebench::RenderOneSecond<FreeRunningChiptune>(state);
}
BENCHMARK(BM_ChiptuneEngine);

// Arpeggio mode: one square, a note start every 400 blocks.
static void BM_ChiptuneEngineArpeggio(benchmark::State& state) {
  enginebench::RenderOneSecond<osc::ChiptuneEngine>(state);
}
BENCHMARK(BM_ChiptuneEngineArpeggio);
