#pragma once

// What the editor tests share: a message loop pumped by hand, an editor
// opened on its own processor and closed the way hosts close it, snapshots
// written as PNG into the build tree, mouse events without a display, and a
// stand-in for the message boxes and file choosers that records what would be
// shown and answers it.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "editor/PluginEditor.h"
#include "editor/SettingsManager.h"
#include "editor/VeskoAlert.h"
#include "processor/PluginProcessor.h"

namespace juce {
// The Linux message loop's single-step dispatch (juce_events).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}  // namespace juce

namespace guitest {

inline int& assertionCount() {
  static int count = 0;
  return count;
}

// Runs the message loop for about `ms` milliseconds: posted work, timers.
inline void pump(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    while (juce::dispatchNextMessageOnSystemQueue(true)) {
      if (std::chrono::steady_clock::now() > end) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (std::chrono::steady_clock::now() < end);
}

// Pumps until the condition holds or the time is up; returns the condition.
inline bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = 2000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    pump(5);
  }
  return true;
}

inline void removeSettings();

// A processor with its editor open, as a host holds them. The editor opens
// without a settings file (at 1294 x 908), unless told to read the one there:
// every closed editor stores its size.
struct OpenEditor {
  enum Settings { fresh, stored };
  std::unique_ptr<PluginProcessor> processor;
  PluginEditor* editor = nullptr;

  explicit OpenEditor(Settings s = fresh) : OpenEditor(std::make_unique<PluginProcessor>(), s) {}
  explicit OpenEditor(std::unique_ptr<PluginProcessor> p, Settings s = fresh) : processor(std::move(p)) {
    if (s == fresh) removeSettings();
    open();
  }
  ~OpenEditor() { close(); }

  // Shown as a host shows it; without a display the editor stands for its
  // window (see GuiTestMain), so its timers tick.
  void open() {
    editor = dynamic_cast<PluginEditor*>(processor->createEditorIfNeeded());
    if (editor != nullptr) editor->setVisible(true);
  }
  void close() {
    if (editor == nullptr) return;
    processor->editorBeingDeleted(editor);
    delete editor;
    editor = nullptr;
  }
  // Lets the start-up timer, the posted reactions and the mailbox run.
  void settle(int ms = 150) { pump(ms); }

  PluginEditor& operator*() const { return *editor; }
  PluginEditor* operator->() const { return editor; }

  juce::RangedAudioParameter& parameter(const juce::String& id) const {
    auto* p = processor->getValueTreeState().getParameter(id);
    if (p == nullptr) throw std::runtime_error(("no parameter " + id).toStdString());
    return *p;
  }
  // Sets a plain value as a host would, notifying the listeners.
  void set(const juce::String& id, float plain) const {
    auto& p = parameter(id);
    p.setValueNotifyingHost(p.convertTo0to1(plain));
  }
  float plain(const juce::String& id) const { return processor->getValueTreeState().getRawParameterValue(id)->load(); }
};

inline juce::File snapshotFolder() { return juce::File(QUORVEX_SNAPSHOT_DIR); }

// Renders a component (no display needed) and writes it as name.png.
inline juce::Image snapshot(juce::Component& c, const juce::String& name = {}) {
  auto image = c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f);
  if (name.isNotEmpty()) {
    snapshotFolder().createDirectory();
    const auto file = snapshotFolder().getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
  }
  return image;
}

// A mouse event on a component at a local position, without a display.
inline juce::MouseEvent mouseEvent(juce::Component& c, juce::Point<float> at,
                                   juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier) {
  auto source = juce::Desktop::getInstance().getMainMouseSource();
  return juce::MouseEvent(source, at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), at,
                          juce::Time::getCurrentTime(), 1, false);
}

// Stands in for the native message boxes while it lives.
struct DialogRecorder : VeskoAlert::Presenter {
  std::vector<VeskoAlert::Request> shown;
  VeskoAlert::Presenter* previous;
  DialogRecorder() { previous = VeskoAlert::setPresenter(this); }
  ~DialogRecorder() override { VeskoAlert::setPresenter(previous); }
  void show(VeskoAlert::Request request) override { shown.push_back(std::move(request)); }
  // Presses button `index` of the newest box; -1 stands for Escape.
  void answer(int index) {
    ASSERT_FALSE(shown.empty());
    auto request = std::move(shown.back());
    shown.pop_back();
    if (request.onResult) request.onResult(index);
  }
};

// Stands in for the file choosers while it lives; `choose` answers the newest.
struct ChooserRecorder : FileChooserSeam::Presenter {
  std::vector<FileChooserSeam::Request> opened;
  FileChooserSeam::Presenter* previous;
  ChooserRecorder() { previous = FileChooserSeam::setPresenter(this); }
  ~ChooserRecorder() override { FileChooserSeam::setPresenter(previous); }
  std::unique_ptr<juce::FileChooser> open(FileChooserSeam::Request request) override {
    opened.push_back(std::move(request));
    return nullptr;
  }
  void choose(const juce::File& file) {
    ASSERT_FALSE(opened.empty());
    auto request = std::move(opened.back());
    opened.pop_back();
    request.onChosen(file);
  }
};

// Writes the settings file an editor reads when it opens.
inline void writeSettings(const std::function<void(juce::PropertiesFile&)>& fill) {
  const auto file = SettingsManager::getSettingsFileLocation();
  file.getParentDirectory().createDirectory();
  file.deleteFile();
  juce::PropertiesFile settings(file, SettingsManager::getOptions());
  fill(settings);
  settings.saveIfNeeded();
}

inline void removeSettings() { SettingsManager::getSettingsFileLocation().deleteFile(); }

// Records the pages the editor asks a browser to open, for as long as it
// lives, instead of opening them.
struct OpenedUrls {
  std::vector<juce::URL> urls;
  PluginEditor::UrlOpener previous;
  OpenedUrls() {
    previous = PluginEditor::urlOpener();
    PluginEditor::urlOpener() = [this](const juce::URL& url, std::function<void(bool)> done) {
      urls.push_back(url);
      done(true);
    };
  }
  ~OpenedUrls() { PluginEditor::urlOpener() = previous; }
};

}  // namespace guitest
