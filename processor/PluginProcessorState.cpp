// The plug-in state: one "QuorvexParameters" document, in the framework's
// binary XML envelope for the host and as text in preset files.

#include <cmath>

#include "ParameterValues.h"
#include "PluginProcessor.h"
#include "PresetManager.h"
#include "SafeXml.h"

namespace {

constexpr uint32_t kEnvelopeMagic = 0x21324356;  // "VC2!"
const char* const kDelaySyncMarker = "rezoro4DelaySyncOrderV1";

// Drops what a document must not carry into the live tree: values of the
// automation twins (they only follow lanes) and values that would read as
// NaN (the parameter then keeps its default, as with a missing value).
// The parameter tree binds any direct child by its "id", whatever its tag,
// so every such child is checked, not only those named PARAM.
// Keeps the first of repeated attributes: the element's getters read the
// first, the value tree would keep the last, and a save would then write back
// a value that was never applied.
void dropRepeatedAttributes(juce::XmlElement& element) {
  // Checked without copies first: a restore passes here for every parameter.
  const int count = element.getNumAttributes();
  bool any = false;
  for (int i = 1; i < count && !any; ++i)
    for (int j = 0; j < i && !any; ++j) any = element.getAttributeName(i) == element.getAttributeName(j);
  if (!any) return;

  juce::StringArray names;
  juce::StringArray values;
  bool repeated = false;
  for (int i = 0; i < element.getNumAttributes(); ++i) {
    const auto name = element.getAttributeName(i);
    if (names.contains(name)) {
      repeated = true;
      continue;
    }
    names.add(name);
    values.add(element.getAttributeValue(i));
  }
  if (!repeated) return;
  element.removeAllAttributes();
  for (int i = 0; i < names.size(); ++i) element.setAttribute(names[i], values[i]);
}

void dropUnusableParams(juce::XmlElement& doc) {
  for (auto* child = doc.getFirstChildElement(); child != nullptr;) {
    auto* next = child->getNextElement();
    dropRepeatedAttributes(*child);
    if (child->hasAttribute("id")) {
      if (child->getStringAttribute("id").startsWith("Aut-")) {
        doc.removeChildElement(child, true);
      } else if (child->hasAttribute("value")) {
        const auto value = (float)juce::var(child->getStringAttribute("value"));
        if (std::isnan(value)) child->removeAttribute("value");
      }
    }
    child = next;
  }
}

// The tree sets a parameter only when the stored value differs from the one
// it holds, and it holds the step: an on/off parameter a host had left at a
// raw 0.6485 stays there when the document stores 1, and the host reads that
// back after the restore. Every fixed parameter that does not read as what
// the document gave it is set to that and announced.
void settleRestoredValues(PluginProcessor& processor) {
  const auto& all = processor.getParameters();
  for (int row = 0; row < quorvex::params::kNumFixedParameters; ++row) {
    auto* parameter = static_cast<juce::RangedAudioParameter*>(all[row]);
    const float restored = parameter->convertTo0to1(processor.currentValue(row));
    if (std::abs(parameter->getValue() - restored) > 1.0e-6f) parameter->setValueNotifyingHost(restored);
  }
}

}  // namespace

std::unique_ptr<juce::XmlElement> PluginProcessor::createStateDocument() {
  auto copy = parameters.copyState();
  copy.removeProperty("Osc Ramp Time", nullptr);
  auto doc = copy.createXml();
  if (doc == nullptr) return nullptr;
  automationManager.storeAutomationsInPreset(doc.get());
  doc->setAttribute(kDelaySyncMarker, "1");
  return doc;
}

void PluginProcessor::getStateInformation(juce::MemoryBlock& destData) {
  auto doc = createStateDocument();
  if (doc == nullptr) return;
  juce::String name, file;
  {
    const juce::ScopedLock lock(currentPresetLock);
    name = currentPresetName;
    file = currentPresetFile;
  }
  doc->setAttribute("currentPresetName", name);
  // Beside the name, which states have always held: a project with two files
  // of one name reopens on the right one.
  if (file.isNotEmpty()) doc->setAttribute("currentPresetFile", file);
  copyXmlToBinary(*doc, destData);
}

juce::String PluginProcessor::getCurrentPresetName() const {
  const juce::ScopedLock lock(currentPresetLock);
  return currentPresetName;
}

juce::String PluginProcessor::getCurrentPresetFile() const {
  const juce::ScopedLock lock(currentPresetLock);
  return currentPresetFile;
}

void PluginProcessor::setCurrentPresetName(const juce::String& name) {
  const juce::ScopedLock lock(currentPresetLock);
  currentPresetName = name;
  if (PresetManager::withoutExtension(currentPresetFile) != name) currentPresetFile = {};
}

void PluginProcessor::setCurrentPreset(const juce::String& name, const juce::String& fileName) {
  const bool fits = PresetManager::isSafePresetFileName(fileName) && PresetManager::withoutExtension(fileName) == name;
  const juce::ScopedLock lock(currentPresetLock);
  currentPresetName = name;
  currentPresetFile = fits ? fileName : juce::String();
}

std::map<juce::String, float> PluginProcessor::getRestoreMpeSnapshot() const {
  const juce::ScopedLock lock(restoreSnapshotLock);
  return restoreMpeSnapshot;
}

std::unique_ptr<juce::XmlElement> PluginProcessor::readStateBlock(const void* data, int sizeInBytes) {
  if (data == nullptr || sizeInBytes < 9) return nullptr;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (juce::ByteOrder::littleEndianInt(bytes) != kEnvelopeMagic) return nullptr;
  const auto declared = (int32_t)juce::ByteOrder::littleEndianInt(bytes + 4);
  // A length beyond the block means a cut-off state; the framework's parser
  // would accept the cut-off text and apply half a document.
  if (declared < 1 || declared > sizeInBytes - 8) return nullptr;
  return quorvex::parseXmlSafely(bytes + 8, (size_t)declared);
}

void PluginProcessor::setStateInformation(const void* data, int sizeInBytes) {
  if (auto doc = readStateBlock(data, sizeInBytes)) applyStateDocument(*doc);
}

bool PluginProcessor::isStateDocument(const juce::XmlElement& document) const {
  return document.getTagName().equalsIgnoreCase(parameters.state.getType().toString());
}

juce::String PluginProcessor::sanitisePresetName(const juce::String& name) {
  auto plain = name.fromLastOccurrenceOf("/", false, false)
                   .fromLastOccurrenceOf("\\", false, false)
                   .removeCharacters(":")
                   .trim();
  if (plain.isEmpty() || plain == "." || plain == "..") return "_Init";
  return plain;
}

bool PluginProcessor::applyStateDocument(juce::XmlElement& doc, const juce::String& presetFileName) {
  if (!isStateDocument(doc)) return false;
  doc.setTagName(parameters.state.getType().toString());  // keep the live tree's type, whatever case came in

  doc.removeAttribute("Osc Ramp Time");
  // Lanes are emptied under the lane lock, so the render sees them before or
  // after, at a block boundary.
  setCurrentPreset(sanitisePresetName(presetFileName.isNotEmpty() ? PresetManager::withoutExtension(presetFileName)
                                                                   : doc.getStringAttribute("currentPresetName")),
                   presetFileName.isNotEmpty() ? presetFileName : doc.getStringAttribute("currentPresetFile"));

  // The editor is touched only on the message thread. A host that restores
  // on another thread gets the MPE values put aside here, and the editor's
  // hooks run on the message thread once the restore is done.
  const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
  loadsInProgress.fetch_add(1);
  if (onMessageThread)
    callEditorBeforeLoadPreset();
  else
    takeRestoreMpeSnapshot();

  automationManager.resetLanes();
  if (doc.getStringAttribute(kDelaySyncMarker) != "1")
    DelaySyncStateMigration::migrateLegacyIndicesInStateXml(doc);

  dropUnusableParams(doc);
  parameters.replaceState(juce::ValueTree::fromXml(doc));
  settleRestoredValues(*this);

  syncGainModDepthsFromApvts();
  if (currentValue(quorvex::params::row::MpeKeys) > 0.5f) setVoicesVelocityVolume(0.0f);
  requestMpeReset();
  requestVoicesMpeGainReset();

  automationManager.loadAutomationsFromPreset(&doc);
  automationManager.playbackActive.exchange(currentValue(quorvex::params::row::GlobalAutomActive) > 0.5f);

  // The user data follow the document whatever engine is selected, so the
  // voices play what a later save will write.
  playUserDataOfState();

  loadsInProgress.fetch_sub(1);
  if (onMessageThread) {
    callEditorOnPresetChanged();
  } else {
    pendingRestoreHooks.store(true);
    postToMessageThread();
  }
  return true;
}

bool PluginProcessor::applyPresetDocument(const juce::XmlElement& document, const juce::String& presetFileName) {
  // The copy goes through the text a preset file holds, so a preset plays the
  // same from the browser as from its file. "Osc Ramp Time" never applies,
  // and as an attribute name with spaces it would not read back.
  juce::XmlElement working(document);
  working.removeAttribute("Osc Ramp Time");
  const auto text = working.toString();
  if (text.isEmpty()) return false;
  auto copy = quorvex::parseXmlSafely(text.toRawUTF8(), text.getNumBytesAsUTF8());
  if (copy == nullptr) return false;
  return applyStateDocument(*copy, presetFileName);
}

void PluginProcessor::takeRestoreMpeSnapshot() {
  std::map<juce::String, float> snapshot;
  for (const auto& row : quorvex::params::kFixedParameters) {
    const juce::String id(row.id);
    if (!id.startsWith("MPE ")) continue;
    if (auto* parameter = parameters.getParameter(id)) snapshot[id] = parameter->getValue();
  }
  const juce::ScopedLock lock(restoreSnapshotLock);
  restoreMpeSnapshot = std::move(snapshot);
}
