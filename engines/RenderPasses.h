#pragma once

#include <algorithm>
#include <cstddef>

#include "Engine.h"

namespace osc {

// Renders a call in passes of at most max_pass samples, for engines whose
// buffers hold no more; a note start belongs to the first pass only.
template <typename RenderBlock>
void RenderInPasses(const EngineParameters& parameters, float* out, float* aux, size_t size,
                    size_t max_pass, RenderBlock&& render_block) {
  EngineParameters p = parameters;
  do {
    const size_t pass = std::min(size, max_pass);
    render_block(p, out, aux, pass);
    p.trigger_flags &= ~TriggerEdge;
    out += pass;
    aux += pass;
    size -= pass;
  } while (size > 0);
}

}  // namespace osc
