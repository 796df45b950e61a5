/*
 * Builds the four user-data fields over one parameter tree, names the three six-operator banks
 * from DX7 bank bytes, and maps engine numbers to fields. A bank's names are decoded outside
 * patchNameLock and then assigned under it. getPatchName copies under the same lock, so it never
 * sees a bank half replaced.
 */
#include "UserDataManager.h"

#include "EngineSlots.h"

UserDataManager::UserDataManager(juce::AudioProcessorValueTreeState& parameters,
                                 const std::array<const uint8_t*, kNumBanks>& factoryBanks)
    : valueTreeState(parameters),
      fmBank0(parameters, "FM_BANK_0"),
      fmBank1(parameters, "FM_BANK_1"),
      fmBank2(parameters, "FM_BANK_2"),
      wavetable(parameters, "WAVETABLE"),
      fields{&fmBank0, &fmBank1, &fmBank2, &wavetable} {
  // A bank with a null entry keeps its empty names.
  for (int bank = 0; bank < kNumBanks; ++bank)
    if (factoryBanks[static_cast<size_t>(bank)] != nullptr)
      setDX7PatchNames(bank, factoryBanks[static_cast<size_t>(bank)]);
}

juce::String UserDataManager::readPatchName(const uint8_t* voice) {
  constexpr int kNameOffset = 118;
  constexpr int kNameLength = 10;
  // Built in one go: a restore names 96 voices, and a string grown a
  // character at a time allocates for each.
  juce::juce_wchar name[kNameLength + 1] = {};
  // The buffer starts zeroed and has one slot past the ten characters, so the string still ends
  // when all ten bytes are non-zero.
  for (int i = 0; i < kNameLength; ++i) {
    const uint8_t byte = voice[kNameOffset + i];
    if (byte == 0) break;
    // A byte from 0x80 to 0xFF becomes code point U+0080 to U+00FF, so every byte gives a valid
    // character.
    name[i] = static_cast<juce::juce_wchar>(byte);  // Latin-1
  }
  return juce::String(juce::CharPointer_UTF32(name)).trim();
}

void UserDataManager::setDX7PatchNames(int bank, const UserDataField::Block& dx7Bank) {
  setDX7PatchNames(bank, dx7Bank.data());
}

void UserDataManager::setDX7PatchNames(int bank, const uint8_t* dx7Bank) {
  if (bank < 0 || bank >= kNumBanks || dx7Bank == nullptr) return;
  std::array<juce::String, kVoicesPerBank> names;
  // Voice v's 128-byte record starts at 128 × v; for voice 31 the name spans bytes 4086 to 4095,
  // the last ten of a 4096-byte bank.
  for (int v = 0; v < kVoicesPerBank; ++v) names[static_cast<size_t>(v)] = readPatchName(dx7Bank + 128 * v);

  const juce::ScopedLock lock(patchNameLock);
  patchNames[static_cast<size_t>(bank)] = names;
}

juce::String UserDataManager::getPatchName(int bank, int voice) const {
  if (bank < 0 || bank >= kNumBanks || voice < 0 || voice >= kVoicesPerBank) return {};
  const juce::ScopedLock lock(patchNameLock);
  return patchNames[static_cast<size_t>(bank)][static_cast<size_t>(voice)];
}

int UserDataManager::bankForEngine(int engine) {
  return osc::Dx7BankOfUser(engine);
}

bool UserDataManager::engineTakesUserData(int engine) {
  return osc::TakesUserData(engine);
}

int UserDataManager::fieldIndexForEngine(int engine) {
  // Wavetable engines are checked first and get the last field, index 3; any other engine gets
  // whatever osc::Dx7BankOfUser returns.
  if (osc::TakesWavetable(engine)) return kNumFields - 1;
  return bankForEngine(engine);
}

UserDataField* UserDataManager::fieldForEngine(int engine) {
  const int index = fieldIndexForEngine(engine);
  // A negative index gives null.
  return index >= 0 ? fields[static_cast<size_t>(index)] : nullptr;
}

void UserDataManager::loadAllFields() {
  for (auto* field : fields) field->loadData();
}
