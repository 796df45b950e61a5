// The screenshots for a look over the whole editor: every page, overlay and
// mode at the four window sizes, as PNG files in <build>/screenshots. Not a
// check, so disabled; scripts/screenshots.sh runs it.

#include "GuiTestSupport.h"

#include "editor/ParameterIds.h"
#include "editor/SegmentsSlider.h"
#include "panels/lower/FXComponent.h"
#include "panels/lower/HeaderComponent.h"
#include "panels/presets/PresetListComponent.h"
#include "panels/presets/SettingsComponent.h"
#include "panels/synth/SynthComponent.h"

using guitest::OpenEditor;

namespace {

// Presses the button as a click would, then lets the editor settle so the overlay or mode it
// toggles is drawn before the next shot.
void click(OpenEditor& e, juce::Button& b) {
  b.triggerClick();
  e.settle(60);
}

TEST(Screenshots, DISABLED_EveryPageAtEverySize) {
  const auto folder = guitest::snapshotFolder().getSiblingFile("screenshots");
  folder.createDirectory();
  struct Size {
    int w, h;
  };
  // Each of the four window sizes gets its own freshly opened editor, so nothing toggled at one
  // size carries into the next.
  const Size sizes[] = {{765, 537}, {1126, 790}, {1294, 908}, {2252, 1580}};
  const char* fxPages[] = {"filter", "distortion", "modulation", "delay", "reverb"};

  for (const auto& size : sizes) {
    OpenEditor e;
    e->setSize(size.w, size.h);
    e.settle(200);
    auto& ed = *e;
    auto& header = *ed.header;
    // The suffix goes on every file name, so at the smallest size the first page is written as
    // "page0_filter_765x537.png".
    const auto suffix = "_" + juce::String(size.w) + "x" + juce::String(size.h);
    auto shoot = [&](const juce::String& name) {
      e.settle(60);
      // Snapshots the whole editor with its children at scale 1.0, so the PNG has the window's
      // pixel size.
      auto image = ed.createComponentSnapshot(ed.getLocalBounds(), true, 1.0f);
      const auto file = folder.getChildFile(name + suffix + ".png");
      // JUCE's FileOutputStream appends to an existing file, so the old picture is deleted first
      // and each run writes a single image.
      file.deleteFile();
      juce::FileOutputStream out(file);
      juce::PNGImageFormat().writeImageToStream(image, out);
    };

    // FXSelection values 0 to 4 line up with the fxPages names by index.
    for (int page = 0; page < 5; ++page) {
      e.set(pid::FXSelection, static_cast<float>(page));
      shoot(juce::String("page") + juce::String(page) + "_" + fxPages[page]);
    }
    // Selection 5 is the page that shows either the LFO view or the mix view; the mix menu is set
    // off first, then on, then off again, and the selection returns to 0 so the overlays are shot
    // over the filter page.
    e.set(pid::FXSelection, 5.0f);
    e.settle(60);
    ed.fxPanel->showMixMenu(false);
    shoot("page5_lfo");
    ed.fxPanel->showMixMenu(true);
    shoot("page6_mix");
    ed.fxPanel->showMixMenu(false);
    e.set(pid::FXSelection, 0.0f);

    // Each overlay button is clicked twice: once to open it for the shot and once to close it
    // before the next overlay.
    click(e, *header.presetsHeader->presetsButton);
    shoot("overlay_presets");
    click(e, *header.presetsHeader->presetsButton);

    click(e, *header.settingsButton);
    shoot("overlay_settings");
    // Page 1 of the selector is the MPE page; it goes back to 0 before the overlay closes, so the
    // next size starts on the plain settings.
    ed.settingsPage->pageSelector->setValue(1.0, juce::sendNotificationSync);
    shoot("overlay_settings_mpe");
    ed.settingsPage->pageSelector->setValue(0.0, juce::sendNotificationSync);
    click(e, *header.settingsButton);

    click(e, *header.aboutButton);
    shoot("overlay_about");
    click(e, *header.aboutButton);

    click(e, *header.helpButton);
    shoot("help_mode");
    // The help box is opened through showTooltip on the attack knob while help mode is on, giving
    // a shot of help mode with its box showing.
    ed.showTooltip(ed.synthPanel->attackKnob.get(), "Attack: how long a note takes to reach its full level.");
    shoot("help_mode_box");
    click(e, *header.helpButton);

    e.set(pid::MPEKeys, 1.0f);
    shoot("mpe_keyboard");
    e.set(pid::MPEKeys, 0.0f);
  }
}

}  // namespace
