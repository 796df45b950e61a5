#include "UserDataField.h"

#include <cstring>

UserDataField::UserDataField(juce::AudioProcessorValueTreeState& parameters,
                             const juce::String& name)
    : valueTreeState(parameters), fieldName(name) {}

juce::String UserDataField::encode(const Block& block) {
  return juce::Base64::toBase64(block.data(), block.size());
}

bool UserDataField::decode(const juce::String& text, Block& out) {
  // A state or preset may carry any text here; only the one length that can hold
  // a block is decoded, so a huge text never becomes a huge allocation.
  if (text.length() != kBase64Length) return false;

  juce::MemoryOutputStream decoded(static_cast<size_t>(kBlockSize));
  juce::Base64::convertFromBase64(decoded, text);  // its result is not needed: the size decides
  if (decoded.getDataSize() != static_cast<size_t>(kBlockSize)) return false;

  std::memcpy(out.data(), decoded.getData(), out.size());
  return true;
}

void UserDataField::setData(Block block) {
  auto& state = valueTreeState.state;
  auto userData = state.getOrCreateChildWithName(kUserDataType, nullptr);
  auto child = userData.getOrCreateChildWithName(juce::Identifier(fieldName), nullptr);
  child.setProperty(kTextProperty, encode(block), nullptr);

  data = block;
  hasData = true;
}

void UserDataField::loadData() {
  hasData = false;

  const auto userData = valueTreeState.state.getChildWithName(kUserDataType);
  if (!userData.isValid()) return;
  const auto child = userData.getChildWithName(juce::Identifier(fieldName));
  if (!child.isValid() || !child.hasProperty(kTextProperty)) return;

  Block decoded;
  if (!decode(child.getProperty(kTextProperty).toString(), decoded)) return;
  data = decoded;
  hasData = true;
}
