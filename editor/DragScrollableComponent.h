#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ShownTimer.h"

// The editor viewport's content: parent of every panel and overlay. A drag on
// the content itself (not on a child) scrolls the viewport vertically with a
// smoothed delta, and a quick release glides to a stop.
class DragScrollableComponent : public juce::Component, private ShownTimer {
 public:
  explicit DragScrollableComponent(juce::Viewport& v) : ShownTimer(static_cast<juce::Component&>(*this)), viewport(v) {}
  ~DragScrollableComponent() override { stopTimer(); }

  void mouseDown(const juce::MouseEvent& e) override;
  void mouseDrag(const juce::MouseEvent& e) override;
  void mouseUp(const juce::MouseEvent& e) override;
  void timerCallback() override;
  // A glide is not worth finishing out of sight.
  void hidden() override {
    gliding = false;
    stopTimer();
  }

  juce::Viewport& viewport;
  float smoothedDelta = 0.0f;
  float lastDelta = 0.0f;
  float lastY = 0.0f;
  float glideVelocity = 0.0f;
  bool gliding = false;
  int minViewY = 0;
  int maxViewY = 10000;

 private:
  void scrollBy(float delta);
};
