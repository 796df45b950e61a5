/*
 * Builds a modal message box on JUCE's AlertWindow, drawn with a look of its own that scales with
 * the editor under `over`. Button i exits the modal state with code i + 1, so code 0 stays free
 * for every way of ending the box without a button. `show` creates the box on the heap, enters the
 * modal state with deletion on dismissal, and its callback turns the exit code into a button index
 * through `answerFor`. Codes that match no button map to `safeAnswer`. The look is owned by the
 * box, installed in the constructor and detached in the destructor.
 */
#include "VeskoDialog.h"

#include "EditorBinaryData.h"
#include "EditorFonts.h"
#include "VeskoLookAndFeel.h"
#include "editor/ColourPalette.h"

namespace {

// The editor's look for the box, with text sizes of its own: the editor's
// plain text buttons are drawn at a size meant for its small toggles.
class DialogLook : public VeskoLookAndFeel {
 public:
  // Both faces come from the embedded Roboto data and are held by the look for the box's lifetime.
  explicit DialogLook(float editorScale)
      : medium(loadFontWithFallback(EditorData::RobotoMedium_ttf, static_cast<size_t>(EditorData::RobotoMedium_ttfSize))),
        regular(loadFontWithFallback(EditorData::RobotoRegular_ttf,
                                     static_cast<size_t>(EditorData::RobotoRegular_ttfSize))) {
    // Keeps the box readable at extreme editor scales: an editor at 3.0 gets 2.0 (a 34 pt title),
    // one at 0.5 gets 0.75.
    scale = juce::jlimit(0.75f, 2.0f, editorScale);
    setColour(juce::AlertWindow::backgroundColourId, colDarkBG);
    setColour(juce::AlertWindow::textColourId, colCompoWhite);
    setColour(juce::AlertWindow::outlineColourId, colCompoDarkDarkGrey);
    setColour(juce::TextButton::buttonColourId, colHeaderButtonGrey);
    setColour(juce::TextButton::buttonOnColourId, colHeaderButtonGrey);
    setColour(juce::TextButton::textColourOffId, colCompoWhite);
    setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    setColour(juce::ComboBox::outlineColourId, colCompoLightGrey);  // the focused button's outline
  }

  // Every size follows `scale`; at 1.5 the title is 25.5 pt and the buttons are 45 px high.
  juce::Font getAlertWindowTitleFont() override { return fontFromTypeface(medium, 17.0f * scale); }
  juce::Font getAlertWindowMessageFont() override { return fontFromTypeface(regular, 15.0f * scale); }
  juce::Font getAlertWindowFont() override { return fontFromTypeface(regular, 14.0f * scale); }
  juce::Font getTextButtonFont(juce::TextButton&, int) override { return fontFromTypeface(medium, 14.0f * scale); }
  int getAlertWindowButtonHeight() override { return juce::roundToInt(30.0f * scale); }

  // The text always uses the off colour, whatever the toggle or enabled state, and is fitted on
  // one line with 6 px margins at each side.
  void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool) override {
    g.setFont(getTextButtonFont(button, button.getHeight()));
    g.setColour(button.findColour(juce::TextButton::textColourOffId));
    g.drawFittedText(button.getButtonText(), button.getLocalBounds().reduced(6, 0), juce::Justification::centred, 1);
  }

 private:
  juce::Typeface::Ptr medium, regular;
};

// Returns 1 when `over` is null or its look is not a VeskoLookAndFeel.
float editorScaleOf(juce::Component* over) {
  if (over != nullptr)
    if (auto* vesko = dynamic_cast<VeskoLookAndFeel*>(&over->getLookAndFeel())) return vesko->scale;
  return 1.0f;
}

}  // namespace

// With count 3 and safe 2: code 1 gives 0, code 3 gives 2, and codes 0 and 7 give 2.
int VeskoDialog::answerFor(int exitCode, int count, int safe) {
  // Button i exits with i + 1; 0 and anything else is no button at all.
  const int index = exitCode - 1;
  return index >= 0 && index < count ? index : safe;
}

// `safe` is clamped into the button range: with two labels, safe 5 becomes 1; with no labels it
// becomes 0.
VeskoDialog::VeskoDialog(const juce::String& title, const juce::String& message, const juce::StringArray& labels,
                         int safe, juce::Component* over)
    : juce::AlertWindow(title, message, juce::MessageBoxIconType::NoIcon, over),
      safeAnswer(juce::jlimit(0, juce::jmax(0, labels.size() - 1), safe)),
      numButtons(labels.size()),
      look(std::make_unique<DialogLook>(editorScaleOf(over))) {
  // Installed before the buttons are added, so they are created under the dialog's look and not
  // the editor's.
  setLookAndFeel(look.get());
  for (int i = 0; i < labels.size(); ++i) {
    // Escape presses the safe button; JUCE's own Escape and close exit with 0, which means it too.
    const auto escape = i == safeAnswer ? juce::KeyPress(juce::KeyPress::escapeKey) : juce::KeyPress();
    // A lone button also takes Return: an information box is read, then dismissed.
    const auto enter = labels.size() == 1 ? juce::KeyPress(juce::KeyPress::returnKey) : juce::KeyPress();
    // Codes start at 1 so that 0, which JUCE reports for a box ended without a button, never names
    // a button.
    addButton(labels[i], i + 1, escape, enter);
  }
}

// Detaches the look before the `look` member destroys it, so the window never refers to a deleted
// look.
VeskoDialog::~VeskoDialog() { setLookAndFeel(nullptr); }

// The close button exits with the safe button's own code, so `answerFor` yields the safe index.
void VeskoDialog::userTriedToCloseWindow() { exitModalState(safeAnswer + 1); }

VeskoDialog* VeskoDialog::show(const juce::String& title, const juce::String& message,
                               const juce::StringArray& labels, int safe, juce::Component* over, Answer onAnswer) {
  // After entering the modal state with deletion on dismissal, the box deletes itself; the
  // returned pointer is valid only until it is answered.
  auto* box = new VeskoDialog(title, message, labels, safe, over);
  // Copied into the callback, which then needs nothing from the box itself.
  const int count = box->numButtons, safeIndex = box->safeAnswer;
  box->enterModalState(true,
                       juce::ModalCallbackFunction::create([onAnswer = std::move(onAnswer), count, safeIndex](int code) {
                         if (onAnswer) onAnswer(answerFor(code, count, safeIndex));
                       }),
                       true);
  return box;
}
