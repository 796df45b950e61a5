#pragma once

#include <algorithm>
#include <cstddef>

#include "Engine.h"

namespace osc {

// Renders a call in passes of at most max_pass samples, for engines whose
// buffers hold no more; a note start belongs to the first pass only. A call
// of size 0 still makes one pass of size 0.
template <typename RenderPass>
void RenderInPasses(const EngineParameters& parameters, float* out, float* aux, size_t size,
                    size_t max_pass, RenderPass&& render_pass) {
  EngineParameters p = parameters;
  do {
    const size_t pass = std::min(size, max_pass);
    render_pass(p, out, aux, pass);
    p.trigger_flags &= ~TriggerEdge;
    out += pass;
    aux += pass;
    size -= pass;
  } while (size > 0);
}

// The same with a member function of the engine as the pass.
template <typename E>
void RenderInPasses(E* engine, void (E::*render_pass)(const EngineParameters&, float*, float*,
                                                      size_t),
                    const EngineParameters& parameters, float* out, float* aux, size_t size,
                    size_t max_pass) {
  RenderInPasses(parameters, out, aux, size, max_pass,
                 [engine, render_pass](const EngineParameters& p, float* o, float* a, size_t n) {
                   (engine->*render_pass)(p, o, a, n);
                 });
}

}  // namespace osc
