// Help texts against what their controls do: the effect pages' texts against
// the axes the pads are bound to and the controls the page shows, and the
// help box of single controls against their choices, ranges and dialogs.
// Everything a text is checked against is read from the open editor and the
// processor, so a change of a binding or a choice list fails here until the
// text follows it.

#include "GuiTestSupport.h"

#include "editor/AutomationComponent.h"
#include "editor/ParameterIds.h"
#include "editor/ToolTipBox.h"
#include "panels/lower/FXComponent.h"
#include "panels/lower/HeaderComponent.h"
#include "panels/lower/KeyboardComponent.h"
#include "panels/synth/SynthComponent.h"
#include "processor/LFOConfig.h"

#include <functional>

using guitest::OpenEditor;

namespace {

// "X:" and "Y:" lines, then paragraphs headed by a control name and a colon.
struct HelpText {
  juce::String x, y;
  juce::StringArray headings;
  juce::StringArray bodies;
  // Words written right before "(X)" and "(Y)" in running text.
  juce::StringArray xMentions, yMentions;

  explicit HelpText(const juce::String& text) {
    juce::StringArray paragraphs;
    paragraphs.addTokens(text.replace("\n\n", "\x01"), "\x01", "");
    for (const auto& p : paragraphs) {
      juce::StringArray lines;
      lines.addLines(p);
      for (const auto& line : lines) {
        if (line.startsWith("X:")) x = line.fromFirstOccurrenceOf(":", false, false).trim();
        else if (line.startsWith("Y:")) y = line.fromFirstOccurrenceOf(":", false, false).trim();
      }
      if (!p.startsWith("X:") && !p.startsWith("Y:") && p.contains(":")) {
        headings.add(p.upToFirstOccurrenceOf(":", false, false).trim());
        bodies.add(p.fromFirstOccurrenceOf(":", false, false).trim());
      }
    }
    for (auto [axis, mentions] : {std::pair<const char*, juce::StringArray*>{" (X)", &xMentions}, {" (Y)", &yMentions}})
      for (int at = text.indexOf(axis); at >= 0; at = text.indexOf(at + 1, axis))
        mentions->add(text.substring(0, at).fromLastOccurrenceOf(" ", false, false).toLowerCase());
  }
};

// The word a caption ends with: "Input Gain" is about gain, "Synced Time" about time.
juce::String noun(const juce::String& caption) {
  return caption.trim().fromLastOccurrenceOf(" ", false, false).toLowerCase();
}

juce::StringArray wordsOf(const juce::String& text) {
  juce::StringArray words;
  words.addTokens(text.toLowerCase(), " ,.;:()/\n", "");
  words.removeEmptyStrings();
  return words;
}

void expectAxesNamed(const juce::String& text, const juce::String& xCaption, const juce::String& yCaption) {
  const HelpText help(text);
  const auto xNoun = noun(xCaption), yNoun = noun(yCaption);
  ASSERT_TRUE(help.x.isNotEmpty() && help.y.isNotEmpty()) << text;
  EXPECT_TRUE(help.x.toLowerCase().contains(xNoun)) << "X is " << xCaption << ": " << help.x;
  EXPECT_FALSE(help.x.toLowerCase().contains(yNoun)) << "X is " << xCaption << ": " << help.x;
  EXPECT_TRUE(help.y.toLowerCase().contains(yNoun)) << "Y is " << yCaption << ": " << help.y;
  EXPECT_FALSE(help.y.toLowerCase().contains(xNoun)) << "Y is " << yCaption << ": " << help.y;
  for (const auto& m : help.xMentions) EXPECT_EQ(m, xNoun) << "\"" << m << " (X)\" in " << text;
  for (const auto& m : help.yMentions) EXPECT_EQ(m, yNoun) << "\"" << m << " (Y)\" in " << text;
}

struct PageCase {
  int page;
  float modulation, delaySynced, lfoSynced;
};

TEST(HelpTexts, AnAxisAPageTextNamesIsTheAxisItsPadPlays) {
  const PageCase cases[] = {
      {0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {2, 1, 0, 0}, {3, 0, 1, 0},
      {3, 0, 0, 0}, {4, 0, 0, 0}, {5, 0, 0, 0}, {5, 0, 0, 1},
  };
  OpenEditor e;
  e.settle();
  auto& fx = *e->fxPanel;
  for (const auto& c : cases) {
    SCOPED_TRACE("page " + juce::String(c.page) + " mode " + juce::String(c.modulation) + " synced " +
                 juce::String(c.delaySynced) + "/" + juce::String(c.lfoSynced));
    e.set(pid::FXModulationSelect, c.modulation);
    e.set(pid::DelaySynced, c.delaySynced);
    e.set("LFO 1 Sync", c.lfoSynced);
    e.set(pid::FXSelection, static_cast<float>(c.page));
    e.settle(60);
    auto& pad = c.page == FXComponent::kLfoPage ? *fx.lfoPads[0] : *fx.fxPad;
    ASSERT_TRUE(pad.isVisible());
    expectAxesNamed(pad.descriptionLabel.getText(), pad.xParaGUIName, pad.yParaGUIName);
  }
  // The mix view's pad explains the same LFO pads.
  EXPECT_EQ(fx.modulationPad->descriptionLabel.getText(), fx.lfoPads[0]->descriptionLabel.getText());
}

// Beside the axes, an effect page's text explains the controls of its right
// column, by the names they show, and nothing that is not there.
TEST(HelpTexts, AnEffectPageExplainsOnlyControlsItShows) {
  OpenEditor e;
  e.settle();
  auto& fx = *e->fxPanel;
  for (int page = 0; page < FXComponent::kLfoPage; ++page) {
    SCOPED_TRACE("page " + juce::String(page));
    e.set(pid::FXSelection, static_cast<float>(page));
    e.settle(60);
    juce::StringArray shown = wordsOf(fx.fxSliderLabel.getText());
    for (auto* k : {fx.distModelSlider.get(), fx.chorusFeedbackSlider.get(), fx.phaserFeedbackSlider.get(),
                    fx.delaySpreadSlider.get(), fx.reverbDiffusionSlider.get()})
      if (k->isVisible()) shown.addArray(wordsOf(k->labelText));
    for (auto* b : {fx.filterOnButton.get(), fx.modulationSelectButton.get(), fx.delaySyncButton.get()})
      if (b->isVisible()) shown.addArray(wordsOf(b->getButtonText()));
    const HelpText help(fx.fxPad->descriptionLabel.getText());
    for (const auto& heading : help.headings) EXPECT_TRUE(shown.contains(heading.toLowerCase())) << heading;
  }
}

// The distortion page lists its models as "Name = what it does", one for
// each choice of the model slider, in the slider's order.
TEST(HelpTexts, TheDistortionTextListsTheModelsTheSliderOffers) {
  OpenEditor e;
  e.settle();
  e.set(pid::FXSelection, 1.0f);
  e.settle(60);
  auto& fx = *e->fxPanel;
  auto* model = dynamic_cast<juce::AudioParameterChoice*>(&e.parameter(fx.distModelSlider->paramID));
  ASSERT_NE(model, nullptr);
  const HelpText help(fx.fxPad->descriptionLabel.getText());
  const int at = help.headings.indexOf(noun(fx.distModelSlider->labelText), true);
  ASSERT_GE(at, 0) << "no paragraph for " << fx.distModelSlider->labelText;
  juce::StringArray items;
  items.addTokens(help.bodies[at].trimCharactersAtEnd("."), ";", "");
  ASSERT_EQ(items.size(), model->choices.size()) << help.bodies[at];
  for (int i = 0; i < items.size(); ++i)
    EXPECT_EQ(items[i].upToFirstOccurrenceOf("=", false, false).trim(), model->choices[i]) << items[i];
}

// The help box a press shows in help mode.
juce::String helpShownFor(OpenEditor& e, juce::Component& control) {
  e->helpMode = true;
  control.mouseDown(guitest::mouseEvent(control, control.getLocalBounds().getCentre().toFloat()));
  juce::String text;
  if (e->helpBox != nullptr) {
    text = e->helpBox->label().getText();
    e->helpBox->exitModalState(0);
    e.settle(20);
  }
  e->helpMode = false;
  return text;
}

juce::AudioParameterChoice& choiceOf(OpenEditor& e, const juce::String& id) {
  auto* choice = dynamic_cast<juce::AudioParameterChoice*>(&e.parameter(id));
  if (choice == nullptr) throw std::runtime_error(("not a choice: " + id).toStdString());
  return *choice;
}

// "1, 2 or 4" from {"1", "2", "4"}.
juce::String spoken(const juce::StringArray& items) {
  juce::String s;
  for (int i = 0; i < items.size(); ++i) s << (i == 0 ? "" : (i == items.size() - 1 ? " or " : ", ")) << items[i];
  return s;
}

struct ControlCase {
  const char* what;
  std::function<juce::Component*(OpenEditor&)> control;
  // What the text must say, read from the product.
  std::function<juce::StringArray(OpenEditor&)> mustSay;
  // Whole words it must not use.
  juce::StringArray mustNotSay;
};

TEST(HelpTexts, ControlsExplainWhatAPressDoes) {
  // The clear button asks; its text names the answers the dialog offers.
  juce::StringArray clearAnswers;
  {
    guitest::DialogRecorder dialogs;
    OpenEditor e;
    e.settle();
    e->header->automationComponent->clearButton->triggerClick();
    e.settle(40);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    for (const auto& b : dialogs.shown[0].buttons)
      if (b != "Cancel") clearAnswers.add(b);
    dialogs.answer(0);
  }
  ASSERT_EQ(clearAnswers.size(), 2);

  auto lfoButton = [](int i) {
    return ControlCase{"LFO button",
                       [i](OpenEditor& e) { return e->fxPanel->lfoPanelRight->lfoButtons[static_cast<size_t>(i)].get(); },
                       [i](OpenEditor&) { return juce::StringArray{LfoPanelRight::getLFOButtonText(i)}; },
                       {"enable", "disable"}};
  };
  // An attenuverter names what it scales and what it scales it into.
  auto knob = [](const char* what, std::function<juce::Component*(SynthComponent&)> get, juce::StringArray names) {
    return ControlCase{what, [get](OpenEditor& e) { return get(*e->synthPanel); },
                       [names](OpenEditor&) { return names; }, {}};
  };
  const ControlCase cases[] = {
      {"record button", [](OpenEditor& e) { return e->header->automationComponent->recordButton.get(); },
       [](OpenEditor& e) {
         return juce::StringArray{spoken(choiceOf(e, pid::GlobalAutomationLen).choices) + " bars"};
       },
       {"beats"}},
      {"clear button", [](OpenEditor& e) { return e->header->automationComponent->clearButton.get(); },
       [&](OpenEditor&) { return clearAnswers; }, {}},
      lfoButton(0), lfoButton(1), lfoButton(2), lfoButton(3),
      {"mix button", [](OpenEditor& e) { return e->fxPanel->lfoPanelRight->mixButton.get(); },
       [](OpenEditor& e) { return juce::StringArray{e->fxPanel->lfoPanelRight->mixButton->getButtonText()}; }, {}},
      {"LFO retrigger", [](OpenEditor& e) { return e->fxPanel->lfoPanelLeft->widgets[0].retriggerButton.get(); },
       [](OpenEditor& e) {
         juce::StringArray shown;
         for (const auto& c : choiceOf(e, LFOConfig::getLFORetrigNames()[0]).choices) shown.add(c.toUpperCase());
         return shown;
       },
       {}},
      knob("timbre attenuverter", [](SynthComponent& s) { return s.timbreModKnob.get(); }, {"TIMBRE", "envelope"}),
      knob("FM attenuverter", [](SynthComponent& s) { return s.fmModKnob.get(); }, {"pitch", "envelope"}),
      knob("morph attenuverter", [](SynthComponent& s) { return s.morphModKnob.get(); }, {"MORPH", "note"}),
      {"poly button", [](OpenEditor& e) { return e->synthPanel->polyButton.get(); },
       [](OpenEditor& e) {
         juce::StringArray modes;
         for (const auto& c : choiceOf(e, "Global Polyphony").choices) modes.add(c.toLowerCase());
         return modes;
       },
       {}},
      {"gain knob", [](OpenEditor& e) { return e->fxPanel->gainKnob.get(); },
       [](OpenEditor& e) {
         const auto range = e.parameter(pid::GlobalGain).getNormalisableRange();
         auto dB = [](float v) { return (v > 0.0f ? "+" : "") + juce::String(juce::roundToInt(v)) + " dB"; };
         return juce::StringArray{dB(range.start) + " to " + dB(range.end)};
       },
       {}},
  };

  OpenEditor e;
  e.settle();
  e.set(pid::FXSelection, static_cast<float>(FXComponent::kLfoPage));
  e.settle(60);
  auto& fx = *e->fxPanel;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto* control = c.control(e);
    ASSERT_NE(control, nullptr);
    const auto text = helpShownFor(e, *control);
    ASSERT_TRUE(text.isNotEmpty()) << "no help shown";
    const auto words = wordsOf(text);
    for (const auto& fact : c.mustSay(e)) {
      if (fact.containsChar(' ') || fact.containsChar('+'))
        EXPECT_TRUE(text.contains(fact)) << "\"" << fact << "\" missing in: " << text;
      else
        EXPECT_TRUE(words.contains(fact.toLowerCase())) << "\"" << fact << "\" missing in: " << text;
    }
    for (const auto& word : c.mustNotSay) EXPECT_FALSE(words.contains(word)) << "\"" << word << "\" in: " << text;
  }
  // A press on "Mix" in help mode only explains it: the LFO view stays.
  EXPECT_FALSE(fx.mixViewShown);
  EXPECT_TRUE(fx.lfoPads[0]->isVisible());
}

}  // namespace
