#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tevra {

// Cuts a host block into internal blocks of 12 samples and writes the
// 12-sample stereo mix to the host buffer. The mix is written in place when
// every host block is a whole number of internal blocks; otherwise the output
// runs exactly one internal block late, which keeps it continuous across host
// blocks of any length. The delay is not reported to the host.
struct RenderDriver {
  static constexpr int kBlockSize = 12;
  static constexpr float kOutputScale = 0.6f;

  float mixLeft[2 * kBlockSize] = {};
  float mixRight[2 * kBlockSize] = {};
  int mixReadPosition = 0;  // samples of the current mix already written
  int lastBlockSize = 0;
  bool blockSizeChanged = false;  // sticky until the next prepare()

  void prepare() {
    mixReadPosition = 0;
    lastBlockSize = 0;
    blockSizeChanged = false;
    clearMix();
  }

  void clearMix() {
    juce::FloatVectorOperations::clear(mixLeft, 2 * kBlockSize);
    juce::FloatVectorOperations::clear(mixRight, 2 * kBlockSize);
  }

  // Returns true when this host block must run late. A zero-length block
  // (hosts send them to flush parameters) neither counts as a change of
  // length nor replaces the remembered length.
  bool chooseBufferedMode(int n) {
    if (n > 0) {
      blockSizeChanged = blockSizeChanged || (lastBlockSize > 0 && lastBlockSize != n);
      lastBlockSize = n;
    }
    return blockSizeChanged || (n % kBlockSize) != 0 || mixReadPosition != 0;
  }

  // Runs the internal blocks of one host block. Every event of `midi` whose
  // position falls before the end of an internal block goes to handleEvent
  // (as juce::MidiMessageMetadata)
  // before that block is rendered; renderBlock must fill mixLeft/mixRight
  // (12 samples). Returns the first event not handed on.
  template <class HandleEvent, class RenderBlock>
  juce::MidiBufferIterator run(float* const* out, int channels, int n, bool buffered,
                               const juce::MidiBuffer& midi, HandleEvent&& handleEvent,
                               RenderBlock&& renderBlock) {
    auto cursor = midi.cbegin();
    const auto end = midi.cend();
    if (n <= 0) return cursor;

    const int written = juce::jmin(juce::jmax(channels, 0), 2);
    float* const mix[2] = {mixLeft, mixRight};
    int offset = 0;
    int remaining = n;
    int length = kBlockSize - mixReadPosition;

    for (;;) {
      const int chunk = juce::jmin(length, remaining);
      const auto limit = static_cast<unsigned>(offset + chunk);
      while (cursor != end && static_cast<unsigned>((*cursor).samplePosition) < limit) {
        handleEvent(*cursor);
        ++cursor;
      }

      if (remaining < length) {
        for (int c = 0; c < written; ++c)
          juce::FloatVectorOperations::copyWithMultiply(out[c] + offset, mix[c] + mixReadPosition,
                                                        kOutputScale, remaining);
        mixReadPosition += remaining;
        break;
      }

      if (buffered)
        for (int c = 0; c < written; ++c)
          juce::FloatVectorOperations::copyWithMultiply(out[c] + offset, mix[c] + mixReadPosition,
                                                        kOutputScale, length);

      renderBlock();

      if (channels == 1)
        for (int i = 0; i < kBlockSize; ++i) mixLeft[i] = 0.5f * (mixLeft[i] + mixRight[i]);

      if (!buffered)
        for (int c = 0; c < written; ++c)
          juce::FloatVectorOperations::copyWithMultiply(out[c] + offset, mix[c], kOutputScale, length);

      mixReadPosition = 0;
      offset += length;
      remaining -= length;
      if (remaining == 0) break;
      length = kBlockSize;
    }
    return cursor;
  }
};

}  // namespace tevra
