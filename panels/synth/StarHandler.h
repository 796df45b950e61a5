#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/ShownTimer.h"

#include <functional>
#include <memory>
#include <vector>

// One glowing star that flies out from where the handle was, fades and dies.
// Its bounds are the sparkle layer's at its birth and never change.
class Star : public juce::Component {
 public:
  enum State { flying = 0, holding = 1, dead = 2 };

  explicit Star(juce::Colour c) : colour(c) { setInterceptsMouseClicks(false, false); }
  void paint(juce::Graphics&) override;
  void resized() override;
  // The current centre of the star.
  juce::Point<float> position() const;

  juce::Colour colour;
  int phaseTime = 0;
  float opacity = 1.0f;
  juce::Point<float> offset;
  State state = flying;
  juce::Point<float> direction{1.0f, 0.0f};
  float radiusFactor = 0.002f;
  juce::Point<float> startPoint;
  juce::Point<float> origin;
  int half = 0;
  juce::int64 lastUpdate = 0;
  const float startOffsetFactor = 0.3f;
  const int maxFlightTime = 1200, minFlightTime = 800;
  const int maxHoldTime = 40, minHoldTime = 20;
  const float maxDistanceFactor = 0.3f, minDistanceFactor = 0.1f;
  const float maxRadiusFactor = 0.0045f, minRadiusFactor = 0.002f;
  float distanceFactor = 0.1f;
  int flightTime = 800, holdTime = 20;
  float coreRadius = 0.0f, coreDiameter = 0.0f;
  float glowRadius = 0.0f, glowDiameter = 0.0f;
  int distance = 0;
  juce::Colour glowInnerColour, glowOuterColour, coreColour;
};

// The transparent layer over an XY pad in which stars fly out from the
// handle while the user holds it (or playback moves it). Stars are reused,
// never more than 30; the timer runs only while a star lives or births go on.
class StarHandler : public juce::Component, public ShownTimer {
 public:
  static constexpr int kMaxStars = 30;

  explicit StarHandler(juce::Colour colour);
  ~StarHandler() override;

  void startSparkling();
  void addNewStar();
  void paint(juce::Graphics&) override {}
  void resized() override {}
  void timerCallback() override;
  // Out of sight the stars die; a hidden pad starts no new ones.
  void hidden() override;

  int liveStars() const;

  int birthInterval = 100;
  int burstCount = 7;
  int leftoverTime = 0;
  juce::Point<int> centre{200, 150};
  bool sparkling = false;
  bool nextHalf = false;
  juce::Colour colour;
  std::vector<std::unique_ptr<Star>> stars;
  juce::int64 lastTick = 0;
  int frameRate = 60;
  // Milliseconds since some fixed moment; tests put a clock of their own here.
  std::function<juce::int64()> clock = [] { return juce::Time::currentTimeMillis(); };
};
