/*
 * Animates stars flying out from a centre point on a transparent layer. startSparkling revives the
 * pool, births a burst and starts the timer. Each tick then births stars in proportion to the
 * clock time elapsed and moves every live star from flying to holding to dead. Stars are child
 * components kept in a pool of at most kMaxStars and reused once dead. Each star derives its size
 * and travel from its width in resized(). The timer stops once no star lives and births have
 * ended, and hidden() kills every star at once.
 */
#include "StarHandler.h"

#include <cmath>

void Star::resized() {
  const float w = static_cast<float>(getWidth());
  // At zero width all geometry is zeroed, so paint draws nothing for this star.
  if (w <= 0.0f) {
    distance = 0;
    coreRadius = coreDiameter = glowRadius = glowDiameter = 0.0f;
    return;
  }
  // For w = 400 and distanceFactor 0.2, distance is 80 px and the star starts 24 px (0.3 of 80)
  // out along its direction. A radiusFactor of 0.003 gives a core radius of 1.2 px and a glow
  // radius of 3.6 px.
  distance = static_cast<int>(distanceFactor * w);
  coreRadius = w * radiusFactor;
  coreDiameter = 2.0f * coreRadius;
  glowRadius = 3.0f * coreRadius;
  glowDiameter = 6.0f * coreRadius;
  startPoint = origin + direction * (static_cast<float>(distance) * startOffsetFactor);
}

juce::Point<float> Star::position() const { return startPoint + offset * static_cast<float>(distance); }

void Star::paint(juce::Graphics& g) {
  if (getWidth() <= 0 || getHeight() <= 0 || state == dead) return;
  const auto p = position();
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  const float s = coreRadius;
  if (glowRadius > 0.0f && glowDiameter > 0.0f) {
    // The saved state keeps the glow's opacity from spreading to the core fill below, so the core
    // is always painted at full opacity.
    g.saveState();
    g.setGradientFill(juce::ColourGradient(glowInnerColour, p, glowOuterColour, p + juce::Point<float>(0.0f, glowRadius),
                                           true));
    g.setOpacity(opacity);
    g.fillEllipse(p.x - 3.0f * s, p.y - 3.0f * s, 6.0f * s, 6.0f * s);
    g.restoreState();
  }
  if (coreRadius > 0.0f && coreDiameter > 0.0f) {
    g.setColour(coreColour);
    g.fillEllipse(p.x - s, p.y - s, 2.0f * s, 2.0f * s);
  }
}

StarHandler::StarHandler(juce::Colour c) : ShownTimer(static_cast<juce::Component&>(*this)), colour(c) {
  lastTick = clock();
  setOpaque(false);
  setInterceptsMouseClicks(false, false);
}

StarHandler::~StarHandler() { stopTimer(); }

int StarHandler::liveStars() const {
  int n = 0;
  for (const auto& s : stars)
    if (s->state != Star::dead) ++n;
  return n;
}

void StarHandler::startSparkling() {
  // A repeat call while sparkling does nothing. Otherwise every star is marked dead so the burst
  // reuses them.
  if (sparkling) return;
  for (auto& s : stars) {
    s->state = Star::dead;
    s->opacity = 0.0f;
  }
  // Resetting lastTick keeps the idle time since the last run from being counted as pending births
  // on the first tick.
  lastTick = clock();
  startTimerHz(frameRate);
  sparkling = true;
  for (int i = 0; i < burstCount; ++i) addNewStar();
}

void StarHandler::addNewStar() {
  // The half flips on every call, so successive stars alternate between the two half-planes.
  nextHalf = !nextHalf;
  const auto now = clock();
  Star* star = nullptr;
  for (auto& s : stars)
    if (s->state == Star::dead) {
      star = s.get();
      break;
    }
  if (star == nullptr) {
    // When the pool is full and no star is dead, the birth is dropped.
    if (stars.size() >= static_cast<size_t>(kMaxStars)) return;
    stars.push_back(std::make_unique<Star>(colour));
    star = stars.back().get();
    star->lastUpdate = now;
    star->setBounds(getLocalBounds());
    addAndMakeVisible(*star);
  }
  star->origin = centre.toFloat();
  star->colour = colour;
  star->half = nextHalf ? 1 : 0;
  star->state = Star::flying;
  star->phaseTime = 0;
  star->opacity = 1.0f;
  star->offset = {};
  star->lastUpdate = now;

  auto& random = juce::Random::getSystemRandom();
  const float r1 = random.nextFloat(), r2 = random.nextFloat(), r3 = random.nextFloat();
  const float pi = juce::MathConstants<float>::pi;
  // With y pointing down, half 0 gives angles in [pi, 2pi), which point upward, and half 1 gives
  // [0, pi), which point downward.
  const float angle = r1 * pi + (star->half == 0 ? pi : 0.0f);
  star->direction = {std::cos(angle), std::sin(angle)};
  star->distanceFactor = star->minDistanceFactor + r2 * (star->maxDistanceFactor - star->minDistanceFactor);
  // One number for all three: a longer flight holds longer and glows larger.
  star->flightTime = static_cast<int>(static_cast<float>(star->minFlightTime) +
                                      r3 * static_cast<float>(star->maxFlightTime - star->minFlightTime));
  star->holdTime = static_cast<int>(static_cast<float>(star->minHoldTime) +
                                    r3 * static_cast<float>(star->maxHoldTime - star->minHoldTime));
  star->radiusFactor = star->minRadiusFactor + r3 * (star->maxRadiusFactor - star->minRadiusFactor);
  star->glowInnerColour = colour.withAlpha(static_cast<juce::uint8>(255));
  star->glowOuterColour = colour.withAlpha(static_cast<juce::uint8>(0));
  star->coreColour = colour.withBrightness(1.0f);
  // A reused star keeps the same bounds, so setBounds would not trigger resized. It is called
  // directly to apply the new factors.
  star->resized();
}

void StarHandler::hidden() {
  for (auto& s : stars) {
    s->state = Star::dead;
    s->opacity = 0.0f;
  }
  sparkling = false;
  stopTimer();
}

void StarHandler::timerCallback() {
  const auto now = clock();
  if (sparkling) {
    const auto elapsed = static_cast<int>(now - lastTick);
    // With elapsed 250 ms, leftover 0 and an interval of 100, two stars are born and 50 ms carries
    // over. A next tick of 60 ms then gives 110, so one birth and 10 ms left over.
    const int n = (elapsed + leftoverTime) / birthInterval;
    leftoverTime = (elapsed + leftoverTime) % birthInterval;
    for (int i = 0; i < n; ++i) addNewStar();
  }
  bool alive = false;
  for (auto& s : stars) {
    auto& star = *s;
    if (star.state == Star::dead) continue;
    alive = true;
    // Each star keeps its own lastUpdate, so a star born this tick advances by 0.
    const int dt = static_cast<int>(now - star.lastUpdate);
    star.lastUpdate = now;
    if (star.state == Star::flying) {
      star.phaseTime += dt;
      const float p = static_cast<float>(star.phaseTime) / static_cast<float>(star.flightTime == 0 ? 1 : star.flightTime);
      // Ease-out curve: at p = 0.5, e = 0.75 and opacity = 1 - 2 * 0.25 = 0.5; at p = 1, e = 1 and
      // opacity = 0.
      const float e = (2.0f - p) * p;
      star.offset = star.direction * e;
      star.opacity = e < 0.5f ? 1.0f : juce::jmax(0.0f, 1.0f - 2.0f * (e - 0.5f));
      if (star.phaseTime >= star.flightTime) {
        star.state = Star::holding;
        star.phaseTime = 0;
      }
    } else {
      // While holding, a star keeps its last offset and opacity until holdTime passes; a zero
      // holdTime is treated as 1 ms.
      star.phaseTime += dt;
      if (star.phaseTime >= (star.holdTime == 0 ? 1 : star.holdTime)) star.state = Star::dead;
    }
  }
  repaint();
  lastTick = now;
  // alive counts stars that were live at the start of this tick, so the timer stops on the tick
  // after the last star dies.
  if (!alive && !sparkling) stopTimer();
}
