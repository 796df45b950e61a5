// User-data import: a file chosen in the preset browser's "FM" import
// (a wavetable for the wavetable engine, a DX7 bank for the three
// six-operator engines), handed to the editor's own import function, then
// kept in the state and played.
//
// Input: byte 0 picks the engine (bits 0-1: 5, 18, 19, 20) and the file's
// form (bit 2: a 4104-byte SysEx dump, else 4096 bytes; bit 3: the rest of
// the input as it is, any size); bytes 1-3 are the engine's harmonics,
// timbre and morph, byte 4 the note; the rest is the file, zero-padded or cut
// to the size picked.

#include <cstring>

#include "FuzzHost.h"
#include "editor/ParameterIds.h"
#include "editor/PluginEditor.h"

namespace {

constexpr size_t kHeader = 5;

void setPlain(PluginProcessor& p, const char* id, float plain) {
  auto* parameter = p.parameters.getParameter(id);
  if (parameter == nullptr) fuzzhost::fail("import", "a parameter is missing");
  parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader || size > 16384) return -1;
  static const int kEngines[] = {5, 18, 19, 20};
  const int engine = kEngines[data[0] & 3];
  const bool sysex = (data[0] & 4) != 0;
  const bool asItIs = (data[0] & 8) != 0;
  const uint8_t* body = data + kHeader;
  const size_t bodySize = size - kHeader;

  juce::MemoryBlock file;
  if (asItIs) {
    file.append(body, bodySize);
  } else {
    file.setSize(sysex ? 4104 : 4096, true);
    std::memcpy(file.getData(), body, juce::jmin(bodySize, file.getSize()));
  }
  auto& editor = fuzzhost::editor();  // first: it points HOME at the process's own folder
  static const juce::File chosen =
      juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("import.bin");
  fuzzhost::writeFile(chosen, file.getData(), file.getSize());

  auto& p = fuzzhost::freshProcessor();
  setPlain(p, pid::OscEngine, static_cast<float>(engine));
  setPlain(p, pid::OscHarmonics, data[1] / 255.0f);
  setPlain(p, pid::OscTimbre, data[2] / 255.0f);
  setPlain(p, pid::OscMorph, data[3] / 255.0f);
  fuzzhost::drainMessages();

  editor.importUserData(chosen);
  fuzzhost::drainMessages();

  // A file of an accepted size is the field's block now, and the state's
  // copy reads back as the same block.
  const size_t offset = file.getSize() == 4104 ? 6 : 0;
  if (file.getSize() == 4096 || file.getSize() == 4104) {
    auto* field = p.userDataManager.fieldForEngine(engine);
    if (field == nullptr || !field->hasData ||
        std::memcmp(field->data.data(), static_cast<const uint8_t*>(file.getData()) + offset, 4096) != 0)
      fuzzhost::fail("import", "the imported block is not the field's");
    const auto imported = field->data;
    field->loadData();
    if (!field->hasData || field->data != imported) fuzzhost::fail("import", "the state's copy reads back otherwise");
  }
  fuzzhost::renderAndCheck(24 + data[4] % 84, 110, "engine with imported data");
  fuzzhost::restoreInitialState();
  return 0;
}
