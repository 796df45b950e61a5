/*
 * Checks the state document the processor saves and restores: byte-identical round trips, the
 * document's shape, the legacy delay-sync migration, and a preset name cut down to a file stem. It
 * also checks that blocks of bad text are refused whole, while accepted ones apply clamped, finite
 * values. Every restore goes through setStateInformation with text wrapped by envelope.
 * documentWith and param build that text with the marker set to "1", so no migration runs unless a
 * test asks for one. Later tests follow user data from the state to takeUserDataForVoices, which
 * hands a block to the voices once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

#include "ProcessorTestUtils.h"

using namespace testutil;

namespace {

std::array<uint8_t, 4096> pattern(uint8_t seed) { return userDataPattern(seed); }

// A processor with changed parameters, two recorded lanes and a wavetable.
void dressUp(PluginProcessor& p) {
  set(p, "Osc Engine", 5.0f);
  p.updateOscUserData(pattern(3));
  set(p, "Osc Timbre", 0.25f);
  set(p, "Global Gain", -12.5f);
  set(p, "Delay SyncedTime", 4.0f);
  set(p, "Global Automation Len", 1.0f);  // 2 bars
  set(p, "Global Autom Active", 1.0f);
  auto& timbre = p.automationManager.lanes[(size_t)laneIndex(p, "Osc Timbre")];
  timbre.parameterID = "Osc Timbre";
  timbre.hasData = true;
  // Values of i mod 100 over 100 for 512 steps: 0.00, 0.01, 0.02 and so on, the start that
  // DocumentShape checks.
  for (int i = 0; i < 512; ++i) timbre.values[(size_t)i] = (float)(i % 100) / 100.0f;
  auto& cutoff = p.automationManager.lanes[(size_t)laneIndex(p, "Filter Freq")];
  cutoff.parameterID = "Filter Freq";
  cutoff.hasData = true;
  cutoff.values[3] = 0.75f;
  p.setCurrentPresetName("Glass Keys");
}

}  // namespace

// Saving twice must match, a fresh instance must save the loaded bytes back unchanged, and so must
// the instance that saved them.
TEST(StateDocument, RoundTripIsByteIdenticalIntoAFreshInstance) {
  PluginProcessor a;
  dressUp(a);
  const auto first = save(a);
  EXPECT_EQ(save(a), first) << "saving must not change anything";

  PluginProcessor b;
  load(b, first);
  EXPECT_EQ(save(b), first);
  EXPECT_EQ(b.getCurrentPresetName(), "Glass Keys");
  EXPECT_FLOAT_EQ(get(b, "Global Gain"), -12.5f);
  EXPECT_TRUE(b.automationManager.playbackActive.load());
  // Automation Len 1.0 comes back as 2 bars, and Autom Active turns playback on.
  EXPECT_EQ(b.automationManager.lengthInBars, 2);

  // And back into the first one.
  load(a, first);
  EXPECT_EQ(save(a), first);
}

// A lane with a parameter id but no data is still written, as zeros, yet the load does not arm it.
// The next save omits it, and from then on the bytes are stable.
TEST(StateDocument, AnErasedLaneIsWrittenAsZerosAndNotRestored) {
  PluginProcessor a;
  dressUp(a);
  auto& erased = a.automationManager.lanes[(size_t)laneIndex(a, "Osc Morph")];
  erased.parameterID = "Osc Morph";  // armed once, its recording erased since
  const auto withErased = save(a);
  auto doc = documentOf(withErased);
  ASSERT_TRUE(doc->hasAttribute("Automation___Osc_Morph"));
  EXPECT_TRUE(doc->getStringAttribute("Automation___Osc_Morph").startsWith("0.000, 0.000"));

  PluginProcessor b;
  load(b, withErased);
  EXPECT_TRUE(b.automationManager.lanes[(size_t)laneIndex(b, "Osc Morph")].parameterID.isEmpty());
  const auto reloaded = save(b);
  EXPECT_FALSE(documentOf(reloaded)->hasAttribute("Automation___Osc_Morph"));
  PluginProcessor c;
  load(c, reloaded);
  EXPECT_EQ(save(c), reloaded);
}

TEST(StateDocument, DocumentShape) {
  PluginProcessor p;
  dressUp(p);
  auto doc = documentOf(save(p));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->getTagName(), "QuorvexParameters");
  EXPECT_EQ(doc->getStringAttribute("rezoro4DelaySyncOrderV1"), "1");
  EXPECT_EQ(doc->getStringAttribute("currentPresetName"), "Glass Keys");
  EXPECT_FALSE(doc->hasAttribute("Osc Ramp Time"));
  // The Timbre lane is the root's first attribute, written with three decimals per token.
  EXPECT_EQ(doc->getAttributeName(0), "Automation___Osc_Timbre");
  EXPECT_EQ(doc->getStringAttribute("Automation___Osc_Timbre").substring(0, 18), "0.000, 0.010, 0.02");
  // One token per step written in dressUp, 512 in all.
  EXPECT_EQ(juce::StringArray::fromTokens(doc->getStringAttribute("Automation___Osc_Timbre"), ",", "").size(), 512);
  int params = 0;
  for (auto* child : doc->getChildWithTagNameIterator("PARAM")) {
    ++params;
    EXPECT_FALSE(child->getStringAttribute("id").startsWith("Aut-"));
  }
  // 147 PARAM children, none of them for the Aut- twins.
  EXPECT_EQ(params, 147);
  auto* wavetable = doc->getChildByName("USER_DATA")->getChildByName("WAVETABLE");
  ASSERT_NE(wavetable, nullptr);
  const auto text = wavetable->getStringAttribute("text");
  // Base64 of 4096 bytes: ceil(4096 / 3) = 1366 groups of four characters makes 5464, and the one
  // leftover byte gives the two '=' pads.
  EXPECT_EQ(text.length(), 5464);
  EXPECT_TRUE(text.endsWith("=="));
}

// Without a marker, or with "0", a stored index 1 is read in the legacy order and lands on 2; with
// "1" it stays at 1.
TEST(StateDocument, MigratesDelaySyncWithoutTheMarker) {
  struct Case {
    const char* marker;
    float expected;
  } cases[] = {{nullptr, 2.0f}, {"0", 2.0f}, {"1", 1.0f}};
  for (const auto& c : cases) {
    PluginProcessor p;
    juce::XmlElement doc("QuorvexParameters");
    if (c.marker != nullptr) doc.setAttribute("rezoro4DelaySyncOrderV1", c.marker);
    auto* param = doc.createNewChildElement("PARAM");
    param->setAttribute("id", "Delay SyncedTime");
    param->setAttribute("value", 1.0);
    load(p, envelope(doc.toString(juce::XmlElement::TextFormat().singleLine()).toStdString()));
    EXPECT_FLOAT_EQ(get(p, "Delay SyncedTime"), c.expected) << (c.marker ? c.marker : "(none)");
  }
}

// The restored name keeps only its last path part, with colons removed, so "C:evil" gives "Cevil".
// A name that leaves nothing, such as "", ".." or "sub/", falls back to "_Init".
TEST(StateDocument, PresetNameNeverLeavesThePresetFolder) {
  struct Case {
    const char* stored;
    const char* expected;
  } cases[] = {{"Warm Pad", "Warm Pad"},        {"", "_Init"},
               {"../../etc/passwd", "passwd"},  {"..", "_Init"},
               {"/tmp/abs", "abs"},             {"C:\\Users\\x\\evil", "evil"},
               {"sub/", "_Init"},               {"C:evil", "Cevil"}};
  for (const auto& c : cases) {
    PluginProcessor p;
    juce::XmlElement doc("QuorvexParameters");
    doc.setAttribute("rezoro4DelaySyncOrderV1", "1");
    doc.setAttribute("currentPresetName", c.stored);
    load(p, envelope(doc.toString().toStdString()));
    EXPECT_EQ(p.getCurrentPresetName(), c.expected) << c.stored;
  }
  PluginProcessor p;
  juce::XmlElement doc("QuorvexParameters");
  // applyStateDocument takes the name from the file argument, dropping folders and the extension:
  // "../Bass 1.qvex" gives "Bass 1".
  EXPECT_TRUE(p.applyStateDocument(doc, "../Bass 1.qvex"));
  EXPECT_EQ(p.getCurrentPresetName(), "Bass 1");
}

// ---- bad input ----

namespace {

// Always sets rezoro4DelaySyncOrderV1="1", so stored delay values load as they stand; the tag can
// be swapped for tests of the root.
std::string documentWith(const std::string& inner, const std::string& rootAttributes = {},
                         const std::string& tag = "QuorvexParameters") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + tag + " rezoro4DelaySyncOrderV1=\"1\" " +
         rootAttributes + ">" + inner + "</" + tag + ">";
}

std::string param(const std::string& id, const std::string& value) {
  return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

}  // namespace

// Every case must leave both the parameter and the preset name as they were: the load takes a
// block whole or not at all.
TEST(StateDocument, BlocksThatAreIgnoredKeepTheCurrentState) {
  const std::string good = documentWith(param("Osc Timbre", "0.9"), "currentPresetName=\"New\"");
  auto wrongMagic = envelope(good);
  // Changing the first byte breaks the envelope's magic number.
  static_cast<char*>(wrongMagic.getData())[0] = 'X';
  // Only the first 8 bytes of a valid envelope.
  const juce::MemoryBlock eightBytes(envelope(good).getData(), 8);
  struct Case {
    const char* name;
    juce::MemoryBlock block;
  } cases[] = {
      {"8 bytes", eightBytes},
      {"wrong magic", wrongMagic},
      {"length 0", envelope(good, 0)},
      {"negative length", envelope(good, -5)},
      {"length beyond a cut-off text", envelope(good.substr(0, good.size() / 2), 100000)},
      {"length beyond a complete text", envelope(good, (long long)good.size() + 100)},
      {"unparsable", envelope("<QuorvexParameters <PARAM")},
      {"not XML at all", envelope("\x01\x02\x03 hello")},
      {"other root", envelope(documentWith(param("Osc Timbre", "0.9"), {}, "OtherPlugin"))},
      // Text the XML parser would read past, loop on, or never finish.
      {"text ending inside a UTF-8 sequence", envelope("<QuorvexParameters><PARAM id=\"\xff")},
      {"broken UTF-8 inside", envelope(documentWith(param("Osc Timbre", "0.9\xc3\x28"), {}))},
      {"processing instruction inside an element", envelope("<QuorvexParameters><?\?>E")},
      // Not UTF-8, though JUCE's own check lets them through: a tag holding
      // an overlong form saved back as another tag on every round trip.
      {"overlong form in a tag", envelope(documentWith("<P\xc0\xad" "AM id=\"Osc Timbre\" value=\"0.9\"/>"))},
      {"overlong form in a value", envelope(documentWith(param("Osc Timbre", "0.9\xe0\x80\xad"), {}))},
      {"surrogate", envelope(documentWith(param("Osc Timbre", "0.9\xed\xa0\x80"), {}))},
      {"beyond U+10FFFF", envelope(documentWith(param("Osc Timbre", "0.9\xf4\x90\x80\x80"), {}))},
  };
  // A fresh processor per case, with a known value and name to compare after the load.
  for (auto& c : cases) {
    PluginProcessor p;
    set(p, "Osc Timbre", 0.2f);
    p.setCurrentPresetName("Kept");
    load(p, c.block);
    EXPECT_FLOAT_EQ(get(p, "Osc Timbre"), 0.2f) << c.name;
    EXPECT_EQ(p.getCurrentPresetName(), "Kept") << c.name;
  }
}

// A preset name holding UTF-8 sequences of every length loads whole, next to a parameter.
TEST(StateDocument, NamesInUtf8OfEveryLengthLoad) {
  const std::string name = "Pad \xc3\xa9 \xe2\x80\x94 \xef\xbf\xbd \xf0\x9f\x8e\xb9 \xf4\x8f\xbf\xbf";
  PluginProcessor p;
  load(p, envelope(documentWith(param("Osc Timbre", "0.9"), "currentPresetName=\"" + name + "\"")));
  EXPECT_FLOAT_EQ(get(p, "Osc Timbre"), 0.9f);
  EXPECT_EQ(p.getCurrentPresetName(), juce::String::fromUTF8(name.c_str()));
}

// Out-of-range values in accepted text: 99 is lowered to Osc Engine's top, 23; -1000 is raised to
// -60; 1e999, too large for a float, clamps to 2000. nan leaves the default 0.5, and "abc" reads
// as 0, which Filter Reso's range raises to 1.0. A declared length of just the text, with no
// terminating zero, is also accepted.
TEST(StateDocument, AcceptedBlocksApplyClampedValues) {
  struct Case {
    const char* name;
    std::string text;
    long long declaredLength;  // kTrueLength: the real one
    const char* id;
    float expected;
  } cases[] = {
      {"lower-case root", documentWith(param("Osc Timbre", "0.9"), {}, "quorvexparameters"), kTrueLength,
       "Osc Timbre", 0.9f},
      {"no terminating zero counted", documentWith(param("Osc Timbre", "0.9")),
       (long long)documentWith(param("Osc Timbre", "0.9")).size(), "Osc Timbre", 0.9f},
      {"above range", documentWith(param("Osc Engine", "99")), kTrueLength, "Osc Engine", 23.0f},
      {"below range", documentWith(param("Global Gain", "-1000")), kTrueLength, "Global Gain", -60.0f},
      {"huge", documentWith(param("Delay Time", "1e999")), kTrueLength, "Delay Time", 2000.0f},
      {"NaN keeps the default", documentWith(param("Osc Morph", "nan")), kTrueLength, "Osc Morph", 0.5f},
      {"non-numeric reads as 0", documentWith(param("Filter Reso", "abc")), kTrueLength, "Filter Reso", 1.0f},
  };
  for (const auto& c : cases) {
    PluginProcessor p;
    load(p, envelope(c.text, c.declaredLength));
    EXPECT_FLOAT_EQ(get(p, c.id), c.expected) << c.name;
    EXPECT_FALSE(std::isnan(get(p, c.id))) << c.name;
  }
}

// Unknown ids change no parameter and travel on in the next save, while an Aut- twin is dropped; a
// lane longer than 1024 tokens keeps only the first 1024.
TEST(StateDocument, UnknownItemsAreSkippedOneByOne) {
  PluginProcessor reference;
  const auto defaults = save(reference);

  PluginProcessor p;
  load(p, envelope(documentWith(param("No Such Knob", "3") + param("Aut-Osc Engine", "7"))));
  for (auto* parameter : p.getParameters())
    EXPECT_EQ(parameter->getValue(),
              reference.getParameters()[parameter->getParameterIndex()]->getValue())
        << parameter->getName(50);
  EXPECT_EQ(p.getCurrentPresetName(), "_Init");
  const auto saved = documentOf(save(p));
  ASSERT_NE(saved, nullptr);
  const auto* unknown = saved->getChildByAttribute("id", "No Such Knob");
  ASSERT_NE(unknown, nullptr) << "an unknown item travels on with the state";
  EXPECT_EQ(unknown->getStringAttribute("value"), "3");
  EXPECT_EQ(saved->getChildByAttribute("id", "Aut-Osc Engine"), nullptr);

  std::string tokens;
  // 2000 tokens: 0.250 for the first 1024, then 0.900, which must not overwrite them.
  for (int i = 0; i < 2000; ++i) tokens += (i ? ", " : "") + std::string(i < 1024 ? "0.250" : "0.900");
  load(p, envelope(documentWith({}, "Automation___Osc_Timbre=\"" + tokens + "\"")));
  const auto& lane = p.automationManager.lanes[(size_t)laneIndex(p, "Osc Timbre")];
  EXPECT_TRUE(lane.hasData);
  EXPECT_FLOAT_EQ(lane.values[0], 0.25f);
  EXPECT_FLOAT_EQ(lane.values[1023], 0.25f);
}

TEST(StateDocument, ChildrenOfAnyTagAreHeldToTheSameRules) {
  // The parameter tree binds a child to a parameter by its "id" alone, so a
  // child named other than PARAM must not slip past what a PARAM may not do.
  struct Case {
    const char* name;
    std::string inner;
    const char* id;
  } cases[] = {
      {"NaN under another tag", "<Foo id=\"Osc Morph\" value=\"nan\"/>", "Osc Morph"},
      {"twin under another tag", "<Foo id=\"Aut-Osc Timbre\" value=\"0.9\"/>", "Aut-Osc Timbre"},
      {"NaN in a lower-case param", "<param id=\"Osc Morph\" value=\"nan\"/>", "Osc Morph"},
      {"twin in a lower-case param", "<param id=\"Aut-Osc Timbre\" value=\"0.9\"/>", "Aut-Osc Timbre"},
  };
  for (const auto& c : cases) {
    PluginProcessor reference;
    PluginProcessor p;
    load(p, envelope(documentWith(c.inner)));
    EXPECT_FALSE(std::isnan(get(p, c.id))) << c.name;
    // The parameter must hold a fresh instance's value, as though the child were absent.
    EXPECT_FLOAT_EQ(get(p, c.id), get(reference, c.id)) << c.name;
    const auto saved = documentOf(save(p));
    ASSERT_NE(saved, nullptr) << c.name;
    for (auto* child : saved->getChildIterator())
      EXPECT_FALSE(child->getStringAttribute("id").startsWith("Aut-")) << c.name;
  }
}

// Tokens that do not read as finite floats become 0 and keep their slot; 1e39 is beyond float
// range. A lane of nothing but such tokens stays empty.
TEST(StateDocument, LaneTokensThatAreNotNumbersNeverReachTheSound) {
  PluginProcessor p;
  load(p, envelope(documentWith({}, "Automation___Osc_Timbre=\"nan, 0.5, inf, -1e999, 1e39\"")));
  const auto& lane = p.automationManager.lanes[(size_t)laneIndex(p, "Osc Timbre")];
  ASSERT_TRUE(lane.hasData);
  const float expected[] = {0.0f, 0.5f, 0.0f, 0.0f, 0.0f};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(lane.values[i], expected[i]) << i;

  PluginProcessor q;
  load(q, envelope(documentWith({}, "Automation___Osc_Timbre=\"nan, inf, -inf\"")));
  EXPECT_FALSE(q.automationManager.lanes[(size_t)laneIndex(q, "Osc Timbre")].hasData)
      << "nothing but non-numbers: an empty lane";
}

// 10u << 20 is 10,485,760 bytes. A huge attribute, whether a lane, another lane or an unknown
// name, must not stop the parameter beside it from loading, and a name that long is kept whole.
TEST(StateDocument, TenMegabyteAttributesLoadWithoutTrouble) {
  std::string huge;
  huge.reserve(10u << 20);
  while (huge.size() < (10u << 20)) huge += "0.125, ";
  const std::string longName(10u << 20, 'a');
  const char* attributes[] = {"Automation___Osc_Timbre", "Automation___Delay_SyncedTime", "Somebody_Else"};
  for (const char* attribute : attributes) {
    PluginProcessor p;
    load(p, envelope(documentWith(param("Osc Timbre", "0.4"), std::string(attribute) + "=\"" + huge + "\"")));
    EXPECT_FLOAT_EQ(get(p, "Osc Timbre"), 0.4f) << attribute;
  }
  PluginProcessor p;
  load(p, envelope(documentWith({}, "currentPresetName=\"" + longName + "\"")));
  EXPECT_EQ(p.getCurrentPresetName().length(), (int)longName.size());
}

TEST(StateDocument, LoadingReplacesTheUserDataTheVoicesPlay) {
  // The state to load: engine 0, a wavetable that differs from the current one.
  PluginProcessor source;
  set(source, "Osc Engine", 5.0f);
  source.updateOscUserData(pattern(9));
  set(source, "Osc Engine", 0.0f);
  const auto state = save(source);

  PluginProcessor p;
  set(p, "Osc Engine", 5.0f);
  p.updateOscUserData(pattern(1));
  set(p, "Osc Engine", 0.0f);
  // Takes the block left pending by p's own writes, so the block taken after the load can only
  // come from the load.
  p.takeUserDataForVoices();
  load(p, state);
  set(p, "Osc Engine", 5.0f);  // the voices now ask for the wavetable
  const auto* block = p.takeUserDataForVoices();
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(block->hasData);
  EXPECT_EQ(block->bytes, pattern(9));
  // The next save writes the loaded wavetable text unchanged.
  EXPECT_EQ(documentOf(save(p))->getChildByName("USER_DATA")->getChildByName("WAVETABLE")->getStringAttribute("text"),
            documentOf(state)->getChildByName("USER_DATA")->getChildByName("WAVETABLE")->getStringAttribute("text"));
}

// Engine 3 takes no user data: the write is ignored, nothing waits for the voices and no USER_DATA
// is saved. Under engine 19 the block is handed over once.
TEST(StateDocument, UserDataGoesOnlyToTheEnginesThatTakeIt) {
  PluginProcessor p;
  p.takeUserDataForVoices();
  set(p, "Osc Engine", 3.0f);
  p.updateOscUserData(pattern(5));
  EXPECT_EQ(p.takeUserDataForVoices(), nullptr);
  EXPECT_FALSE(documentOf(save(p))->getChildByName("USER_DATA"));

  set(p, "Osc Engine", 19.0f);
  p.updateOscUserData(pattern(5));
  const auto* block = p.takeUserDataForVoices();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->bytes, pattern(5));
  EXPECT_EQ(p.takeUserDataForVoices(), nullptr) << "taken once";
}

// Loading a state with no USER_DATA empties every field, not only those of the selected engine.
TEST(StateDocument, AStateWithoutUserDataEmptiesEveryFieldAndRestoresFactoryNames) {
  PluginProcessor fresh;
  const auto factoryName = fresh.userDataManager.getPatchName(1, 0);
  set(fresh, "Osc Engine", 5.0f);
  const auto state = save(fresh);
  ASSERT_EQ(documentOf(state)->getChildByName("USER_DATA"), nullptr);

  PluginProcessor p;
  auto bank = pattern(0);
  const char name[] = "MY PATCH  ";
  // Ten name bytes at offset 118 of the bank; getPatchName returns them with the trailing spaces
  // trimmed.
  std::copy(name, name + 10, bank.begin() + 118);
  set(p, "Osc Engine", 19.0f);
  p.updateOscUserData(bank);
  set(p, "Osc Engine", 5.0f);
  p.updateOscUserData(pattern(4));
  ASSERT_EQ(p.userDataManager.getPatchName(1, 0), "MY PATCH");
  // Clears the pending block, so the one taken after the load is the load's own.
  p.takeUserDataForVoices();

  load(p, state);
  for (auto* field : p.userDataManager.fields) EXPECT_FALSE(field->hasData) << field->fieldName;
  EXPECT_EQ(p.userDataManager.getPatchName(1, 0), factoryName);
  const auto* block = p.takeUserDataForVoices();
  ASSERT_NE(block, nullptr) << "the wavetable engine is told to drop its user table";
  EXPECT_FALSE(block->hasData);
}

// The element's getters read the first of repeated attributes; the restored
// value and the next save must agree on it.
TEST(StateDocument, RepeatedValueAttributeAppliesAndSavesTheFirst) {
  // Two value attributes on one PARAM: the first, 0.3, is applied, and a save and reload into a
  // second processor gives 0.3 as well.
  PluginProcessor p;
  load(p, envelope(documentWith("<PARAM id=\"Osc Timbre\" value=\"0.3\" value=\"0.8\"/>", {})));
  EXPECT_FLOAT_EQ(get(p, "Osc Timbre"), 0.3f);
  juce::MemoryBlock saved;
  p.getStateInformation(saved);
  PluginProcessor q;
  q.setStateInformation(saved.getData(), (int)saved.getSize());
  EXPECT_FLOAT_EQ(get(q, "Osc Timbre"), 0.3f);
}
