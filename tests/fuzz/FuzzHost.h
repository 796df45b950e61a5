#pragma once

// What every fuzz target shares: one processor per process, treated the way a
// host treats it (state calls, a prepared render with notes), and the checks
// that turn a silent fault into a crash libFuzzer can keep.
//
// Speed decides how deep a fuzzer gets: the processor is built once and put
// back to its initial state only where an input changed it, inputs the
// product's own loader refuses are refused before anything is built, and the
// renders are short.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "processor/PluginProcessor.h"

class PluginEditor;

// libFuzzer's entry points: the initialisation is the same for every target
// (FuzzHost.cpp); each target defines its test.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzzhost {

constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 250;
// The render's blocks: not a multiple of the 12-sample internal block, so the
// carry-over path runs.
constexpr int kRenderBlock = 70;

// Points HOME at a fresh temporary folder (presets and settings must never
// reach the real user's files) and starts JUCE on this thread, which becomes
// the message thread. Idempotent.
void initialiseOnce();

// Runs every message posted so far (callAsync work, timers) on this thread.
void drainMessages();

// The process's processor, constructed and prepared once.
PluginProcessor& processor();

// The processor as a restore of its initial state leaves it, for an input
// that changes it; restoreInitialState() puts it back when the input is done
// (only what the input changed when that can be told apart, else with the
// full restore), so a finding replays from its input alone. The totals of
// both kinds are printed at exit; QUORVEX_FUZZ_CHECK_RESETS=1 compares the
// processor's save after every partial reset with the full restore's.
PluginProcessor& freshProcessor();
void restoreInitialState();

// Counts an input the target's loader took (true) or refused before anything
// was built; the totals are printed at exit as "fuzz_<target>: ...".
void countInput(bool taken);

// The editor of the processor, built once and never shown. Message boxes and
// file choosers are answered by nobody while it lives.
PluginEditor& editor();

// The state the processor saved right after construction, and its document.
const juce::MemoryBlock& initialState();
const juce::XmlElement& initialDocument();

// The document of a host state block, or null when it holds none.
std::unique_ptr<juce::XmlElement> documentOf(const juce::MemoryBlock& state);

// Wraps document text into the host state envelope, as the framework writes it.
juce::MemoryBlock envelope(const void* text, size_t size);
juce::MemoryBlock envelope(const juce::XmlElement& document);

// Plays four short blocks with a note on, pitch bend and mod wheel, then the
// note off, and aborts on the first sample that is not finite.
void renderAndCheck(int note, uint8_t velocity, const char* context);

// Writes the file in place (no temporary file and rename: the fuzzers write
// one file per input); aborts when it cannot.
void writeFile(const juce::File& file, const void* data, size_t size);

// Prints the reason and aborts: libFuzzer stores the input as a crash.
[[noreturn]] void fail(const char* context, const char* what);

}  // namespace fuzzhost
