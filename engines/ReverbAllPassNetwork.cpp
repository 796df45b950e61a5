#include "ReverbAllPassNetwork.h"

#include <cstring>

#include "dsplib/BufferAllocator.h"

namespace osc {

void ReverbAllPassNetwork::Init(dsplib::BufferAllocator* allocator) {
  buffer_ = allocator->Allocate<int16_t>(kSize);
  write_position_ = 0;
  lfo_previous_ = 0.499999672f;
  lfo_current_ = 0.5f;
  lfo_coefficient_ = 1.99999869f;
  damping_ = 0.0f;
}

void ReverbAllPassNetwork::Reset() {
  if (buffer_ != nullptr) std::memset(buffer_, 0, kSize * sizeof(int16_t));
  write_position_ = 0;
}

}  // namespace osc
