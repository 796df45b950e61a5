/*
 * Connects the parameter tree, the user presets and the oscillator user data to the engine. The
 * constructor builds the parameter tree, gives each twin its source's range, caches raw value
 * pointers, listens to every parameter and pushes each default through dispatchParameter once.
 * Host programs are the user presets; they load on the message thread, and requests from other
 * threads go through messageHandOff. User data is edited under userDataWriteLock, copied into
 * userDataHandOver's back buffer and published, and the voice side collects it in
 * takeUserDataForVoices.
 */
#include "PluginProcessor.h"

#include <cmath>
#include <ctime>

#include "ParameterValues.h"
#include "PresetManager.h"
#include "sixop/FmPatchesTable.h"

PluginProcessor::PluginProcessor()
    : AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, "QuorvexParameters", createParameters()),
      automationManager(parameters),
      userDataManager(parameters, {osc::fm_patches_table[0], osc::fm_patches_table[1], osc::fm_patches_table[2]}) {
  // Seeded from wall-clock seconds, so instances created in different seconds get different
  // arpeggiator sequences.
  arpeggiator.seed(static_cast<uint32_t>(std::time(nullptr)));
  restoreFactoryPatchNames();

  namespace params = quorvex::params;
  const auto& all = getParameters();

  // Twins take the whole range of their source.
  for (const int row : params::kRowsInListOrder) {
    // A negative entry means the row has no twin.
    const int twin = params::kTwinIndex[static_cast<size_t>(row)];
    if (twin < 0) continue;
    // Copying the NormalisableRange makes the twin map normalised host values to the same real
    // values as its source.
    auto* source = dynamic_cast<juce::RangedAudioParameter*>(all[row]);
    if (auto* twinParameter = dynamic_cast<juce::AudioParameterFloat*>(all[twin]))
      twinParameter->range = source->getNormalisableRange();
  }

  // Each fixed parameter's raw value pointer is looked up by id once here and stored under its
  // row.
  for (int row = 0; row < params::kNumFixedParameters; ++row)
    liveValues[static_cast<size_t>(row)] = parameters.getRawParameterValue(params::kFixedParameters[row].id);
  parameterLookup.build(all);

  // The destructor unregisters the same list, so both must come from
  // getParameterNamesAndAutomationNames.
  for (const auto& id : getParameterNamesAndAutomationNames()) parameters.addParameterListener(id, this);

  // Push every default through the dispatch once.
  for (const int row : params::kRowsInListOrder) dispatchParameter(row, currentValue(row));

  // Amount ids are collected one destination at a time, so lfoAmountParameterIds follows
  // destination order, not the order of kFixedParameters.
  for (int destination = 0; destination < LFOConfig::kNumDestinations; ++destination)
    for (const auto& p : params::kFixedParameters)
      if (p.target == params::Target::LfoAmount && p.arg == destination) lfoAmountParameterIds.add(p.id);
  for (const auto& id : LFOConfig::getXParamNames()) lfoLayoutParameterIds.add(id);
  for (const auto& id : LFOConfig::getYParamNames()) lfoLayoutParameterIds.add(id);
  for (const auto& id : LFOConfig::getLFOEnabledNames()) lfoLayoutParameterIds.add(id);
  // The layout list holds the X, Y and enabled ids, followed by the amount ids.
  lfoLayoutParameterIds.addArray(lfoAmountParameterIds);

  // A first snapshot is published here so the voice side has user data before any edit.
  publishUserData();

  // Host programs are the user presets, with or without an editor.
  refreshUserPresetNames();
  // The hand-off timer needs a message manager; it starts only if one already exists, and this
  // call never creates one.
  if (juce::MessageManager::getInstanceWithoutCreating() != nullptr) messageHandOff.start();
}

PluginProcessor::~PluginProcessor() {
  for (const auto& id : getParameterNamesAndAutomationNames()) parameters.removeParameterListener(id, this);
}

void PluginProcessor::releaseResources() {}

bool PluginProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const {
  const auto out = layouts.getMainOutputChannelSet();
  // Only mono and stereo main outputs are accepted.
  return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

// ---- host programs ----

int PluginProcessor::getNumPrograms() {
  const int count = userPresetCount.load();
  // With zero or one preset the host is shown a single program; with five presets it is shown
  // five.
  return count >= 2 ? count : 1;
}

int PluginProcessor::getCurrentProgram() { return currentProgramIndex.load(); }

void PluginProcessor::setCurrentProgram(int index) {
  // Loads happen on the message thread. Hosts may call this from their audio
  // thread: there only an atomic store, which the hand-off's message-thread
  // timer brings back here.
  if (juce::MessageManager::existsAndIsCurrentThread())
    loadUserPresetProgram(index);
  else
    messageHandOff.requestProgramChange(index);
}

void PluginProcessor::refreshUserPresetNames() {
  // A store with no factory entries is used only to scan the user presets.
  PresetManager store(std::vector<PresetManager::FactoryPresetEntry>{});
  store.scanForPresets();
  setUserPresetNames(store.getUserPresetNames());
}

void PluginProcessor::loadUserPresetProgram(int programIndex) {
  // An open editor handles the load itself; this path is the fallback when the editor does not
  // take it.
  if (loadUserPresetOnEditor(programIndex)) return;
  PresetManager store(std::vector<PresetManager::FactoryPresetEntry>{});
  store.scanForPresets();
  const auto names = store.getUserPresetNames();
  setUserPresetNames(names);
  if (names.empty()) return;
  // An out-of-range index is clamped: 9 with four names loads the preset at index 3.
  const int index = juce::jlimit(0, static_cast<int>(names.size()) - 1, programIndex);
  const auto& name = names[static_cast<size_t>(index)];
  auto document = store.loadPreset(name);
  // currentProgramIndex changes only after the document has been applied successfully.
  if (document == nullptr || !applyPresetDocument(*document, name)) return;
  currentProgramIndex.store(index);
}

void PluginProcessor::postToMessageThread() {
  // The weak reference turns a callback that runs after the processor is destroyed into a no-op.
  juce::MessageManager::callAsync([safeThis = juce::WeakReference<PluginProcessor>(this)] {
    if (auto* self = safeThis.get()) self->handlePendingEditorWork();
  });
}

const juce::String PluginProcessor::getProgramName(int index) {
  const juce::ScopedLock lock(presetNamesLock);
  // An out-of-range index gets a fixed placeholder name.
  if (index < 0 || index >= (int)userPresetNames.size()) return juce::String::fromUTF8("\xe2\x80\x94");
  const auto& name = userPresetNames[(size_t)index];
  // The extension is dropped for display, so "Pad.qvex" becomes "Pad".
  if (name.endsWith(".qvex")) return name.dropLastCharacters(5);
  if (name.endsWith(".xml")) return name.dropLastCharacters(4);
  return name;
}

void PluginProcessor::setUserPresetNames(const std::vector<juce::String>& names) {
  const juce::ScopedLock lock(presetNamesLock);
  // The guard skips copying the vector onto itself; the count is stored under the same lock as the
  // names.
  if (&names != &userPresetNames) userPresetNames = names;
  userPresetCount.store((int32_t)names.size());
}

// ---- user data ----

void PluginProcessor::updateOscUserData(std::array<uint8_t, 4096> block) {
  // The engine slot comes from the Osc Engine parameter, clamped to a valid slot.
  const int engine = quorvex::toIndex(currentValue(quorvex::params::row::OscEngine), 0, osc::kNumEngineSlots - 1);
  auto* field = userDataManager.fieldForEngine(engine);
  if (field == nullptr) return;
  field->setData(block);
  // Only engines that map to a DX7 bank rename that bank's patches.
  if (const int bank = osc::Dx7BankOfUser(engine); bank >= 0) userDataManager.setDX7PatchNames(bank, block);
  publishUserData();
  reloadOscUserData(engine);
}

void PluginProcessor::publishUserData() {
  const juce::ScopedLock lock(userDataWriteLock);
  // The back buffer is filled under the write lock, so two writers cannot interleave their copies.
  auto& snapshot = userDataHandOver.back();
  for (size_t i = 0; i < userDataManager.fields.size(); ++i) {
    snapshot.fields[i].bytes = userDataManager.fields[i]->data;
    snapshot.fields[i].hasData = userDataManager.fields[i]->hasData;
  }
  userDataHandOver.publish();
}

void PluginProcessor::clearUserData() {
  {
    const juce::ScopedLock lock(userDataWriteLock);
    auto& state = parameters.state;
    const auto userData = state.getChildWithName(UserDataField::kUserDataType);
    // Once the user-data child is removed, the fields reload from the state without it.
    if (userData.isValid()) state.removeChild(userData, nullptr);
  }
  playUserDataOfState();
}

void PluginProcessor::playUserDataOfState() {
  {
    const juce::ScopedLock lock(userDataWriteLock);
    // Reloading, renaming and publishing all happen under one lock, so the published snapshot
    // matches the names.
    userDataManager.loadAllFields();
    nameBanksFromFields();
    publishUserData();
  }
  reloadOscUserData(quorvex::toIndex(currentValue(quorvex::params::row::OscEngine), 0, osc::kNumEngineSlots - 1));
}

void PluginProcessor::nameBanksFromFields() {
  const UserDataField* fields[3] = {&userDataManager.fmBank0, &userDataManager.fmBank1,
                                    &userDataManager.fmBank2};
  for (int bank = 0; bank < 3; ++bank) {
    // A bank without data falls back to its factory patch names.
    if (fields[bank]->hasData)
      userDataManager.setDX7PatchNames(bank, fields[bank]->data);
    else
      restoreFactoryPatchNames(bank);
  }
}

void PluginProcessor::reloadOscUserData(int engine) {
  // May run on the audio thread (a lane on "Osc Engine"): only a request here;
  // the data itself travels through the hand-over.
  if (!osc::TakesUserData(engine)) return;
  // The release store pairs with the acq_rel exchange in takeUserDataForVoices.
  voiceUserDataRequest.store(engine, std::memory_order_release);
}

const UserDataHandOver::Block* PluginProcessor::takeUserDataForVoices() noexcept {
  bool changed = false;
  if (const auto* snapshot = userDataHandOver.take()) {
    renderUserData = snapshot;
    changed = true;
  }
  // Exchanging with -1 consumes the request, so each request is served only once.
  const int request = voiceUserDataRequest.exchange(-1, std::memory_order_acq_rel);
  if (request >= 0) {
    renderUserDataEngine = request;
    changed = true;
  }
  // Returns null when there is neither a new snapshot nor a request, or when nothing has been
  // published yet; a request for engine 3 with an older snapshot returns that snapshot's field for
  // engine 3.
  if (!changed || renderUserData == nullptr) return nullptr;
  const int index = UserDataManager::fieldIndexForEngine(renderUserDataEngine);
  return index >= 0 ? &renderUserData->fields[static_cast<size_t>(index)] : nullptr;
}

// JUCE calls this factory to create each plugin instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new PluginProcessor(); }
