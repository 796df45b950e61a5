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
#include <unordered_map>
#include <utility>
#include <vector>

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
  // The processor as a full restore leaves it (tree settled into the
  // parameters' own values), and per PARAM child of that tree the
  // parameter it drives.
  juce::ValueTree reference;
  juce::String referenceName;
  std::vector<std::pair<juce::RangedAudioParameter*, std::atomic<float>*>> referenceParameters;
  std::unordered_map<juce::String, int> referenceIndex;  // by the "id" of a parameter's child
  juce::String referenceSave;  // the save of the reference, children by id
  bool checkResets = std::getenv("QUORVEX_FUZZ_CHECK_RESETS") != nullptr;
  long lightResets = 0, fullResets = 0;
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
  // Not empty: JUCE takes an empty DISPLAY for :0 and would use any server
  // there (a desktop, or another test's Xvfb that goes away mid-run).
  ::setenv("DISPLAY", ":-1", 1);
  h.home = pattern;
  std::atexit(removeTemporaryHome);
}

// The processor's own restore of the initial document: what every input
// would meet in a freshly loaded plug-in.
void fullReset(Host& h) {
  // The document as the host block holds it, without parsing it again.
  juce::XmlElement document(*h.initialDocument);
  h.processor->applyStateDocument(document);
}

// The processor's save as text with the children sorted by their "id" and
// every element's attributes by name: what a restore of it would set,
// whatever order the tree holds them in.
juce::String saveByIds(PluginProcessor& p) {
  juce::MemoryBlock save;
  p.getStateInformation(save);
  auto document = documentOf(save);
  if (document == nullptr) fail("reset", "the processor saves no state");
  auto attributesOf = [](const juce::XmlElement& element) {
    juce::StringArray attributes;
    for (int i = 0; i < element.getNumAttributes(); ++i)
      attributes.add(element.getAttributeName(i) + "=" + element.getAttributeValue(i));
    attributes.sort(false);
    return attributes.joinIntoString(" ");
  };
  juce::StringArray children;
  for (auto* child : document->getChildIterator())
    children.add(child->getStringAttribute("id") + " " + child->getTagName() + " " + attributesOf(*child) + " " +
                 (child->getFirstChildElement() != nullptr ? child->toString() : juce::String()));
  children.sort(false);
  return attributesOf(*document) + "\n" + children.joinIntoString("\n");
}

void takeReference(Host& h) {
  auto& p = *h.processor;
  fullReset(h);
  drainMessages();
  h.reference = p.parameters.copyState();  // flushed: snapped values written back
  h.referenceName = p.getCurrentPresetName();
  h.referenceSave = saveByIds(p);
  for (const auto& child : h.reference) {
    const auto id = child.getProperty("id").toString();
    auto* parameter = p.parameters.getParameter(id);
    if (parameter != nullptr) h.referenceIndex.emplace(id, static_cast<int>(h.referenceParameters.size()));
    h.referenceParameters.emplace_back(parameter, p.parameters.getRawParameterValue(id));
  }
}

// Gives `live` the properties of `wanted`, but for the one named `skip`.
void matchProperties(juce::ValueTree live, const juce::ValueTree& wanted, const juce::Identifier& skip) {
  for (int i = live.getNumProperties(); --i >= 0;) {
    const auto name = live.getPropertyName(i);
    if (name != skip && !wanted.hasProperty(name)) live.removeProperty(name, nullptr);
  }
  for (int i = 0; i < wanted.getNumProperties(); ++i) {
    const auto name = wanted.getPropertyName(i);
    const auto& value = wanted.getProperty(name);
    if (name != skip && !live.getProperty(name).equalsWithSameType(value)) live.setProperty(name, value, nullptr);
  }
}

// A full restore replaces the whole tree and runs the editor's load hooks:
// as much work as the input itself. Most inputs leave the tree's shape as it
// was (the reference's children, each a parameter's own, the same user data)
// and only move values, attributes or lanes, or add children nothing reads;
// those children are taken out, the lanes emptied and the values put back one
// by one through the tree, the way a restore sets them. Anything else falls
// back to the full restore. Every input then starts from the same processor,
// so a finding replays from its input alone.
bool resetChangedParameters(Host& h) {
  auto& p = *h.processor;
  auto& live = p.parameters.state;
  const auto& wanted = h.reference;
  static const juce::Identifier kId("id");
  if (live.getType() != wanted.getType()) return false;
  // Each of the reference's children once, in any order (a document applied
  // next replaces the whole tree, so the order left behind is never read).
  // An added child is taken out unless a parameter may have bound to it (it
  // carries a parameter's id) or the processor may have read it in place of
  // the reference's own (user data).
  static const juce::Identifier kUserData("USER_DATA");
  std::vector<juce::ValueTree> matched(static_cast<size_t>(wanted.getNumChildren()));
  std::vector<juce::ValueTree> added;
  for (int j = 0; j < live.getNumChildren(); ++j) {
    const auto liveChild = live.getChild(j);
    const auto* id = liveChild.getPropertyPointer(kId);
    const auto found = id != nullptr ? h.referenceIndex.find(id->toString()) : h.referenceIndex.end();
    int i = -1;
    if (found != h.referenceIndex.end()) {
      i = found->second;
      const auto wantedChild = wanted.getChild(i);
      if (matched[static_cast<size_t>(i)].isValid() || liveChild.getType() != wantedChild.getType() ||
          liveChild.getNumChildren() != 0)
        return false;
    } else {
      for (int k = 0; k < wanted.getNumChildren() && i < 0; ++k) {
        const auto slot = static_cast<size_t>(k);
        if (h.referenceParameters[slot].first == nullptr && !matched[slot].isValid() &&
            liveChild.isEquivalentTo(wanted.getChild(k)))
          i = k;
      }
    }
    if (i >= 0) {
      matched[static_cast<size_t>(i)] = liveChild;
      continue;
    }
    if (liveChild.hasType(kUserData) || (id != nullptr && p.parameters.getParameter(id->toString()) != nullptr))
      return false;
    added.push_back(liveChild);
  }
  for (const auto& child : matched)
    if (!child.isValid()) return false;
  for (const auto& child : added) live.removeChild(child, nullptr);

  // The root's attributes are read only while a document is applied (the
  // lanes, the preset name); a save writes its own.
  bool lanes = false;
  for (int i = 0; i < live.getNumProperties() && !lanes; ++i)
    lanes = live.getPropertyName(i).toString().startsWith(AutomationManager::kAttributePrefix);
  matchProperties(live, wanted, {});
  if (lanes) p.automationManager.resetLanes();
  p.setCurrentPresetName(h.referenceName);
  static const juce::Identifier kValue("value");
  for (int i = 0; i < wanted.getNumChildren(); ++i)
    if (h.referenceParameters[static_cast<size_t>(i)].first != nullptr)
      matchProperties(matched[static_cast<size_t>(i)], wanted.getChild(i), kValue);

  // A value put back can move others (the processor follows some parameters
  // with others), so this runs until a pass changes nothing.
  for (int pass = 0; pass < 3; ++pass) {
    bool changed = false;
    for (int i = 0; i < wanted.getNumChildren(); ++i) {
      const auto [parameter, raw] = h.referenceParameters[static_cast<size_t>(i)];
      if (parameter == nullptr) continue;
      auto& liveChild = matched[static_cast<size_t>(i)];
      const auto& value = wanted.getChild(i).getProperty(kValue);
      if (!liveChild.getProperty(kValue).equalsWithSameType(value)) {
        liveChild.setProperty(kValue, value, nullptr);
        changed = true;
      }
      // A value the host set since is not in the tree yet.
      if (raw->load() != static_cast<float>(value)) {
        parameter->setValueNotifyingHost(parameter->convertTo0to1(static_cast<float>(value)));
        if (raw->load() != static_cast<float>(value)) return false;
        changed = true;
      }
    }
    if (!changed) return true;
  }
  return false;
}

// Whether every parameter holds its reference value (after the messages a
// reset posts have run).
bool atReference(const Host& h) {
  for (int i = 0; i < h.reference.getNumChildren(); ++i) {
    const auto* raw = h.referenceParameters[static_cast<size_t>(i)].second;
    if (raw != nullptr && raw->load() != static_cast<float>(h.reference.getChild(i).getProperty("value")))
      return false;
  }
  return true;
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
    takeReference(h);
  }
  return *h.processor;
}

void restoreInitialState() {
  auto& h = host();
  if (!h.changedSinceReset) return;
  const bool light = resetChangedParameters(h);
  drainMessages();
  if (light && atReference(h)) {
    ++h.lightResets;
    // QUORVEX_FUZZ_CHECK_RESETS=1: every such reset is checked against the
    // reference's save (slow; for changes to the reset itself).
    if (h.checkResets && saveByIds(*h.processor) != h.referenceSave) {
      std::fprintf(stderr, "reference:\n%s\nafter the reset:\n%s\n", h.referenceSave.toRawUTF8(),
                   saveByIds(*h.processor).toRawUTF8());
      fail("reset", "a reset of changed parameters left the processor otherwise than a full restore");
    }
  } else {
    fullReset(h);
    drainMessages();
    ++h.fullResets;
  }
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
void printResets() {
  const auto& c = counts();
  const auto& h = host();
  if (h.lightResets + h.fullResets > 0)
    std::fprintf(stderr, "%s: %ld resets of changed parameters, %ld full restores\n", c.target.c_str(),
                 h.lightResets, h.fullResets);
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
  std::atexit(fuzzhost::printResets);
  fuzzhost::initialiseOnce();
  fuzzhost::processor();
  return 0;
}
