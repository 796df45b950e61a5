// User data: 4096-byte blocks (DX7 banks, wavetables) and their Base64 copies.
//
// The first input byte picks the path:
//   0  engines: the next 4096 bytes (zero-padded) are loaded with LoadUserData
//      into every engine that reads user data, which then play
//      notes steered by the bytes after the block;
//   1  user-data store: the rest is the Base64 "text" of the four fields,
//      which are re-read from the state and, when they hold a block, named as
//      DX7 banks;
//   2  processor: byte 1 picks the engine (5, 18, 19, 20) and the next 4096
//      bytes become all four fields of a state document, which is restored
//      and played.

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "FuzzHost.h"
#include "dsplib/BufferAllocator.h"
#include "Engine.h"
#include "EngineSlots.h"

#include "StandInProcessor.h"
#include "UserDataManager.h"
#include "WaveTerrainEngine.h"
#include "WavetableEngine.h"
#include "sixop/SixOpEngine.h"

namespace {

constexpr size_t kBlock = 4096;
using Block = std::array<uint8_t, kBlock>;

Block takeBlock(const uint8_t*& data, size_t& size) {
  Block block{};
  const size_t n = size < kBlock ? size : kBlock;
  if (n > 0) std::memcpy(block.data(), data, n);
  data += n;
  size -= n;
  return block;
}

// ---- engines ----

// Plays one engine from a bank: each group of four control bytes is one note
// (patch/harmonics, pitch, timbre, morph), held for a few blocks and released.
template <typename E>
void playEngine(const Block& bank, const uint8_t* controls, size_t size, const char* name) {
  static const float kRates[] = {22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f};
  // Exact size, so ASan sees overruns; cleared, so nothing of the last input shows.
  static const auto arena = std::make_unique<uint8_t[]>(osc::kEngineArenaSize);
  std::memset(arena.get(), 0, osc::kEngineArenaSize);
  // Built in place, without the heap: the engines are not meant to be deleted
  // through a pointer (no virtual destructor).
  alignas(E) static unsigned char storage[sizeof(E)];
  E* engine = new (storage) E();
  dsplib::BufferAllocator allocator(arena.get(), osc::kEngineArenaSize);
  engine->Init(&allocator);
  engine->SetSampleRate(kRates[(size > 0 ? controls[0] : 2) % 5]);
  engine->LoadUserData(bank.data());

  float out[osc::kEngineBlockSize];
  float aux[osc::kEngineBlockSize];
  osc::EngineParameters parameters;
  const size_t notes = juce::jmin<size_t>(size / 4, 6);
  for (size_t n = 0; n <= notes; ++n) {
    const uint8_t* c = n < notes ? controls + 4 * n : nullptr;
    parameters.harmonics = c ? c[0] / 255.0f : 0.5f;
    parameters.pitch = c ? 12.0f + static_cast<float>(c[1] % 116) : 60.0f;
    parameters.timbre = c ? c[2] / 255.0f : 0.5f;
    parameters.morph = c ? c[3] / 255.0f : 0.5f;
    if (n == 2) engine->LoadUserData(bank.data());  // a reload while notes ring on
    for (int b = 0; b < 24; ++b) {
      parameters.trigger_flags = b == 0 ? osc::TriggerEdge | osc::TriggerGateHigh
                                        : (b < 16 ? osc::TriggerGateHigh : 0);
      bool enveloped = false;
      engine->Render(parameters, out, aux, osc::kEngineBlockSize, &enveloped);
      for (size_t i = 0; i < osc::kEngineBlockSize; ++i)
        if (!std::isfinite(out[i]) || !std::isfinite(aux[i]))
          fuzzhost::fail(name, "engine rendered a sample that is not finite");
    }
  }
  engine->E::~E();
}

// Every engine that reads user data plays the block.
void fuzzEngines(const Block& bank, const uint8_t* controls, size_t size) {
  playEngine<osc::SixOpEngine>(bank, controls, size, "six-operator engine");
  playEngine<osc::WavetableEngine>(bank, controls, size, "wavetable engine");
  playEngine<osc::WaveTerrainEngine>(bank, controls, size, "wave terrain engine");
}

// ---- user-data store ----

void fuzzStore([[maybe_unused]] const uint8_t* data, [[maybe_unused]] size_t size) {
  static StandInProcessor owner;
  static UserDataManager store(owner.tree, {nullptr, nullptr, nullptr});
  const auto text = juce::String::fromUTF8(reinterpret_cast<const char*>(data), static_cast<int>(size));

  auto userData = owner.tree.state.getOrCreateChildWithName("USER_DATA", nullptr);
  userData.removeAllChildren(nullptr);
  for (const char* field : {"FM_BANK_0", "FM_BANK_1", "FM_BANK_2", "WAVETABLE"}) {
    juce::ValueTree child(field);
    child.setProperty("text", text, nullptr);
    userData.appendChild(child, nullptr);
  }
  store.loadAllFields();

  for (int f = 0; f < UserDataManager::kNumFields; ++f) {
    auto& field = *store.fields[static_cast<size_t>(f)];
    if (!field.hasData) continue;
    // A block taken from the state writes back as text that reads as the same block.
    const auto block = field.data;
    field.setData(block);
    field.loadData();
    if (!field.hasData || field.data != block)
      fuzzhost::fail("user-data store", "a restored block does not survive set and load");
    if (f < UserDataManager::kNumBanks) {
      store.setDX7PatchNames(f, field.data);
      for (int v = 0; v <= UserDataManager::kVoicesPerBank; ++v)
        if (store.getPatchName(f, v).length() > 10)
          fuzzhost::fail("user-data store", "a patch name is longer than ten characters");
    }
  }
}

// ---- processor ----

void fuzzProcessor(uint8_t engineChoice, const Block& bank, const uint8_t* controls, size_t size) {
  static const int kEngines[] = {5, 18, 19, 20};
  const int engine = kEngines[engineChoice % 4];

  // Only what differs from the initial state: the processor starts from it,
  // and parameters a document leaves out keep their values. The root keeps
  // its attributes (the delay-sync marker among them).
  const auto& initial = fuzzhost::initialDocument();
  auto document = std::make_unique<juce::XmlElement>(initial.getTagName());
  for (int i = 0; i < initial.getNumAttributes(); ++i)
    document->setAttribute(initial.getAttributeName(i), initial.getAttributeValue(i));
  auto setParam = [&document](const juce::String& id, double value) {
    auto* param = document->createNewChildElement("PARAM");
    param->setAttribute("id", id);
    param->setAttribute("value", value);
  };
  setParam("Osc Engine", engine);
  if (size > 0) setParam("Osc Harmonics", controls[0] / 255.0);

  auto* userData = document->createNewChildElement("USER_DATA");
  const auto text = juce::Base64::toBase64(bank.data(), bank.size());
  for (const char* field : {"FM_BANK_0", "FM_BANK_1", "FM_BANK_2", "WAVETABLE"})
    userData->createNewChildElement(field)->setAttribute("text", text);

  auto& p = fuzzhost::freshProcessor();
  p.applyStateDocument(*document);
  fuzzhost::drainMessages();
  fuzzhost::renderAndCheck(size > 1 ? 24 + controls[1] % 84 : 60, 110, "processor with user data");
  fuzzhost::restoreInitialState();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 16384) return -1;
  const uint8_t mode = data[0] % 3;
  ++data;
  --size;
  if (mode == 0) {
    const auto bank = takeBlock(data, size);
    fuzzEngines(bank, data, size);
  } else if (mode == 1) {
    fuzzStore(data, size);
  } else {
    if (size < 1) return 0;
    const uint8_t engineChoice = data[0];
    ++data;
    --size;
    const auto bank = takeBlock(data, size);
    fuzzProcessor(engineChoice, bank, data, size);
  }
  return 0;
}
