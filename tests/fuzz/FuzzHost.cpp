#include "FuzzHost.h"

#include "MessagePump.h"
#include "StateEnvelope.h"
#include "editor/PluginEditor.h"
#include "editor/VeskoAlert.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <limits>
#include <string_view>
#include <memory>
#include <string>

namespace fuzzhost {
namespace {

// Stands in for the user in front of message boxes and file choosers: sees
// nothing, answers nothing (there is no display to show them on).
struct NobodyThere : VeskoAlert::Presenter, FileChooserSeam::Presenter {
  void show(VeskoAlert::Request) override {}
  std::unique_ptr<juce::FileChooser> open(FileChooserSeam::Request) override { return nullptr; }
};

struct Host {
  std::string home;
  std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
  std::unique_ptr<PluginProcessor> processor;
  juce::MemoryBlock initialState;
  std::unique_ptr<juce::XmlElement> initialDocument;
  bool changedSinceReset = false;
  PluginEditor* editor = nullptr;  // owned by the processor's host side, never deleted
  NobodyThere nobody;
  juce::AudioBuffer<float> buffer;
  juce::MidiBuffer midi;
};

// Never destroyed: JUCE's own statics go away at exit in an order we do not
// control, so shutting JUCE down from a static destructor frees twice.
Host& host() {
  static Host* instance = new Host;
  return *instance;
}

void removeTemporaryHome() {
  std::error_code ignored;
  if (!host().home.empty()) std::filesystem::remove_all(host().home, ignored);
}

void makeTemporaryHome(Host& h) {
  char pattern[] = "/tmp/quorvex-fuzz-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) fail("start-up", "cannot create a temporary HOME");
  ::setenv("HOME", pattern, 1);
  ::setenv("XDG_CONFIG_HOME", (std::string(pattern) + "/.config").c_str(), 1);
  ::setenv("DISPLAY", "", 1);
  h.home = pattern;
  std::atexit(removeTemporaryHome);
}

}  // namespace

void fail(const char* context, const char* what) {
  std::fprintf(stderr, "\n*** quorvex fuzz check failed [%s]: %s\n", context, what);
  std::fflush(stderr);
  std::abort();
}

void initialiseOnce() {
  auto& h = host();
  if (h.juce != nullptr) return;
  makeTemporaryHome(h);
  h.juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
}

void drainMessages() { quorvextest::drainMessages(); }

PluginProcessor& processor() {
  auto& h = host();
  if (h.processor == nullptr) {
    initialiseOnce();
    h.processor = std::make_unique<PluginProcessor>();
    h.processor->setRateAndBufferSizeDetails(kSampleRate, kBlockSize);
    h.processor->prepareToPlay(kSampleRate, kBlockSize);
    drainMessages();
    h.processor->getStateInformation(h.initialState);
    h.initialDocument = documentOf(h.initialState);
    if (h.initialDocument == nullptr) fail("start-up", "the processor saves no state");
    const int channels = juce::jmax(1, h.processor->getTotalNumOutputChannels());
    h.buffer.setSize(channels, kRenderBlock);
    h.midi.ensureSize(256);
  }
  return *h.processor;
}

void restoreInitialState() {
  auto& h = host();
  if (!h.changedSinceReset) return;
  // The document as the host block holds it, without parsing it again.
  juce::XmlElement document(*h.initialDocument);
  processor().applyStateDocument(document);
  drainMessages();
  h.changedSinceReset = false;
}

PluginProcessor& freshProcessor() {
  restoreInitialState();
  host().changedSinceReset = true;
  return processor();
}

namespace {
struct InputCounts {
  std::string target = "fuzz";
  long taken = 0, refused = 0;
};
InputCounts& counts() {
  static InputCounts* instance = new InputCounts;
  return *instance;
}
void printCounts() {
  const auto& c = counts();
  if (c.taken + c.refused > 0)
    std::fprintf(stderr, "%s: %ld inputs, %ld taken, %ld refused by the loader\n", c.target.c_str(),
                 c.taken + c.refused, c.taken, c.refused);
}
}  // namespace

void countInput(bool taken) { ++(taken ? counts().taken : counts().refused); }

PluginEditor& editor() {
  auto& h = host();
  if (h.editor == nullptr) {
    auto& p = processor();
    VeskoAlert::setPresenter(&h.nobody);
    FileChooserSeam::setPresenter(&h.nobody);
    h.editor = dynamic_cast<PluginEditor*>(p.createEditorIfNeeded());
    if (h.editor == nullptr) fail("start-up", "the processor made no editor");
    drainMessages();
  }
  return *h.editor;
}

void writeFile(const juce::File& file, const void* data, size_t size) {
  std::FILE* out = std::fopen(file.getFullPathName().toRawUTF8(), "wb");
  const bool written = out != nullptr && std::fwrite(data, 1, size, out) == size;
  if (out == nullptr || std::fclose(out) != 0 || !written) fail("writing a file", "cannot write it");
}

const juce::MemoryBlock& initialState() {
  processor();
  return host().initialState;
}

const juce::XmlElement& initialDocument() {
  processor();
  return *host().initialDocument;
}

std::unique_ptr<juce::XmlElement> documentOf(const juce::MemoryBlock& state) {
  if (state.getSize() == 0) return nullptr;
  return juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
}

juce::MemoryBlock envelope(const void* text, size_t size) { return quorvextest::envelope(text, size); }

juce::MemoryBlock envelope(const juce::XmlElement& document) {
  juce::MemoryBlock block;
  juce::AudioProcessor::copyXmlToBinary(document, block);
  return block;
}

void renderAndCheck(int note, uint8_t velocity, const char* context) {
  auto& h = host();
  auto& p = processor();
  auto& buffer = h.buffer;
  auto& midi = h.midi;
  const int kBlocks = 4;
  for (int block = 0; block < kBlocks; ++block) {
    midi.clear();
    if (block == 0) midi.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(velocity)), 3);
    if (block == 1) {
      midi.addEvent(juce::MidiMessage::pitchWheel(1, 12000), 17);
      midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, 90), 40);
    }
    if (block == 2) midi.addEvent(juce::MidiMessage::noteOff(1, note), 50);
    if (block == kBlocks - 1) {
      midi.addEvent(juce::MidiMessage::pitchWheel(1, 8192), 0);
      midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, 0), 0);
      midi.addEvent(juce::MidiMessage::allNotesOff(1), 1);
    }
    buffer.clear();
    p.processBlock(buffer, midi);
    for (int c = 0; c < buffer.getNumChannels(); ++c) {
      const float* samples = buffer.getReadPointer(c);
      for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (!std::isfinite(samples[i])) fail(context, "rendered a sample that is not finite");
    }
  }
}

}  // namespace fuzzhost

// Every fuzz target starts the same way: JUCE up, the processor built and
// prepared, its initial state saved.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  if (argc != nullptr && *argc > 0 && argv != nullptr && *argv != nullptr)
    fuzzhost::counts().target = std::filesystem::path((*argv)[0]).filename().string();
  std::atexit(fuzzhost::printCounts);
  fuzzhost::initialiseOnce();
  fuzzhost::processor();
  return 0;
}
