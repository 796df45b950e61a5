/*
 * Turns drags on the content itself into vertical viewport scrolling, and a fast release into a
 * decaying glide run by the timer.
 */
#include "DragScrollableComponent.h"

#include <cmath>

void DragScrollableComponent::mouseDown(const juce::MouseEvent& e) {
  if (e.eventComponent != this) return;
  lastY = e.position.y;
  smoothedDelta = 0.0f;
  stopTimer();
  gliding = false;
}

void DragScrollableComponent::scrollBy(float delta) {
  const auto position = viewport.getViewPosition();
  // A downward drag (positive delta) moves the view up, clamped to minViewY..maxViewY.
  const int target = juce::jlimit(minViewY, maxViewY, position.y - static_cast<int>(std::lround(delta)));
  viewport.setViewPosition(position.x, target);
}

void DragScrollableComponent::mouseDrag(const juce::MouseEvent& e) {
  if (e.eventComponent != this) return;
  const float delta = e.position.y - lastY;
  lastDelta = delta;
  // Exponential smoothing: a first 10 px step after mouseDown scrolls only 2 px.
  smoothedDelta = 0.8f * smoothedDelta + 0.2f * delta;
  scrollBy(smoothedDelta);
  lastY = e.position.y;
}

void DragScrollableComponent::mouseUp(const juce::MouseEvent& e) {
  if (e.eventComponent != this) return;
  // The glide starts from the last raw step, not the smoothed one, and only above 1 px. From 10 it
  // decays by 0.9 each 16 ms tick and stops after 38 ticks.
  if (std::abs(lastDelta) > 1.0f) {
    glideVelocity = lastDelta;
    gliding = true;
    startTimer(16);
  }
}

void DragScrollableComponent::timerCallback() {
  if (!gliding) {
    stopTimer();
    return;
  }
  scrollBy(glideVelocity);
  glideVelocity *= 0.9f;
  if (std::abs(glideVelocity) < 0.2f) {
    gliding = false;
    stopTimer();
  }
}
