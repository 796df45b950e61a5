/*
 * Draws one LFO's shape as a 31-point line and keeps it moving. The constructor subscribes to the
 * shape, automated-shape and enabled parameters and seeds their atomics. parameterChanged only
 * stores into those atomics, so it can run on any thread. paint compares the stored type with
 * shownType and starts a morph on a change, then strokes shownLine with a band centred on the
 * newest voice's LFO phase. timerCallback advances a morph, and otherwise repaints only when the
 * phase or fade gain has moved.
 */
#include "WaveformBackgroundComponent.h"

#include "processor/LFOConfig.h"
#include "processor/PluginProcessor.h"

#include <cmath>

WaveformBackgroundComponent::WaveformBackgroundComponent(PluginProcessor& p, int index)
    : ShownTimer(static_cast<juce::Component&>(*this)), tree(p.getValueTreeState()), processor(p), lfoIndex(index) {
  setInterceptsMouseClicks(false, false);
  // An out-of-range index leaves every ID empty. The destructor relies on this emptiness to skip
  // listener removal.
  if (index >= 0 && index < LFOConfig::kNumLfos) {
    const auto i = static_cast<size_t>(index);
    parameter.typeID = LFOConfig::getLFOShapeNames()[i];
    parameter.automationTypeID = "Aut-" + parameter.typeID;
    parameter.enabledID = LFOConfig::getLFOEnabledNames()[i];
    for (const auto& id : {parameter.typeID, parameter.automationTypeID, parameter.enabledID})
      tree.addParameterListener(id, this);
    // Listeners fire only on later changes, so the current values are pushed through
    // parameterChanged once here.
    if (auto* type = tree.getRawParameterValue(parameter.typeID)) parameterChanged(parameter.typeID, type->load());
    if (auto* enabled = tree.getRawParameterValue(parameter.enabledID))
      parameterChanged(parameter.enabledID, enabled->load());
  }
  // Starting shownType at the stored type keeps the first paint from morphing.
  shownType = parameter.type.load();
  morphing = false;
  morphProgress = 1.0f;
  // Ticks only while the view shows.
  startTimerHz(static_cast<int>(timerRate));
}

WaveformBackgroundComponent::~WaveformBackgroundComponent() {
  stopTimer();
  if (parameter.typeID.isNotEmpty())
    for (const auto& id : {parameter.typeID, parameter.automationTypeID, parameter.enabledID})
      tree.removeParameterListener(id, this);
}

void WaveformBackgroundComponent::parameterChanged(const juce::String& id, float value) {
  if (id == parameter.typeID || id == parameter.automationTypeID)
    parameter.type.store(static_cast<int>(value), std::memory_order_relaxed);
  else if (id == parameter.enabledID)
    parameter.enabled.store(value > 0.0f, std::memory_order_relaxed);
}

WaveformBackgroundComponent::LfoView WaveformBackgroundComponent::readLfo() const {
  if (lfoIndex < 0 || lfoIndex >= LFOConfig::kNumLfos) return {0.0f, 0.0f, 0.0f, 0.0f};
  // The newest voice; voice 0 before any has started.
  int voice = processor.newestVoice();
  // Any voice outside 0..7, including the negative value seen before a voice starts, falls back to
  // voice 0.
  if (voice < 0 || voice > 7) voice = 0;
  const auto& d = processor.getLfoDisplay(voice, lfoIndex);
  return {d.phase.load(std::memory_order_relaxed), d.fadeGain.load(std::memory_order_relaxed),
          d.sampleValue.load(std::memory_order_relaxed), d.nextSampleValue.load(std::memory_order_relaxed)};
}

float WaveformBackgroundComponent::ease(float t) {
  // A quadratic ease-in-out that meets itself at 0.5 with value 0.5. For example, t = 0.25 gives
  // 0.125 and t = 0.75 gives 0.875.
  return t < 0.5f ? 2.0f * t * t : 1.0f - (2.0f - 2.0f * t) * (2.0f - 2.0f * t) / 2.0f;
}

float WaveformBackgroundComponent::getWaveformValue(float p, int type) {
  ++evaluations;
  switch (type) {
    // Displacements are added to y, which grows downward, so negative values are drawn above the
    // centre. The sign here makes the sine rise first on screen, and the ramps follow the same
    // convention.
    case Sine: return static_cast<float>(std::sin(-2.0 * juce::MathConstants<double>::pi * static_cast<double>(p)));
    case Triangle: return p < 0.5f ? 1.0f - 4.0f * p : 1.0f - 4.0f * (1.0f - p);
    case RampUp: return 1.0f - 2.0f * p;
    case RampDown: return 2.0f * p - 1.0f;
    case Pulse: return p < 0.5f ? -1.0f : 1.0f;
    case SampleAndHold: {
      const auto lfo = readLfo();
      if (lfo.held != currentSampleValue) {
        previousSampleValue = currentSampleValue;
        currentSampleValue = lfo.held;
      }
      // Only point 0 lies within 0.03 of phase 0, and only point 30 lies within 0.03 of phase 1,
      // since the point spacing is 1/30. Those ends show the previous held value and the next one.
      if (std::abs(p) < 0.03f) return -previousSampleValue;
      if (std::abs(p - 1.0f) < 0.03f) return -lfo.next;
      return -currentSampleValue;
    }
    default: return 0.0f;
  }
}

std::array<float, WaveformBackgroundComponent::kPoints> WaveformBackgroundComponent::shownLine() {
  std::array<float, kPoints> line{};
  const float e = ease(morphProgress);
  for (int i = 0; i < kPoints; ++i) {
    const float plain = getWaveformValue(pointPhase(i), shownType);
    // During a morph, each point blends from the frozen source line to the new shape by the eased
    // progress.
    line[static_cast<size_t>(i)] = morphing ? (1.0f - e) * sourceLine[static_cast<size_t>(i)] + e * plain : plain;
  }
  return line;
}

void WaveformBackgroundComponent::setWaveformType(int newType) {
  // The line is frozen as it is shown now, also halfway through a morph, so
  // a stream of type changes never holds more than these 31 values.
  sourceLine = shownLine();
  shownType = newType;
  morphing = true;
  morphProgress = 0.0f;
}

void WaveformBackgroundComponent::paint(juce::Graphics& g) {
  const int type = parameter.type.load(std::memory_order_relaxed);
  if (type != shownType) setWaveformType(type);

  const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
  const float left = 0.25f * h;
  const float areaWidth = juce::jmax(0.0f, w - 0.5f * h);
  const float areaHeight = juce::jmax(0.0f, h - 0.3f * h);
  const float yc = 0.15f * h + areaHeight / 2.0f;
  const auto lfo = readLfo();
  // The vertical centre works out to 0.5h, and the peak swing is 0.21h scaled by the voice's fade
  // gain.
  const float amplitude = 0.3f * lfo.fadeGain * areaHeight;

  const auto line = shownLine();
  juce::Path path;
  path.startNewSubPath(left, yc + line[0] * amplitude);
  float x = left;
  for (int i = 1; i < kPoints; ++i) {
    // These points reuse the previous x, so the line jumps vertically: at the pulse edge and at
    // both sample-and-hold boundaries.
    const bool keepX = (shownType == SampleAndHold && (i == 1 || i == 30)) || (shownType == Pulse && i == 15);
    if (!keepX) x = left + pointPhase(i) * areaWidth;
    path.lineTo(x, yc + line[static_cast<size_t>(i)] * amplitude);
  }

  const juce::PathStrokeType stroke(0.035f * w, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
  if (!parameter.enabled.load(std::memory_order_relaxed)) {
    g.setColour(lineColour);
    g.strokePath(path, stroke);
    return;
  }
  const float phi = lfo.phase;
  // The band covers phase ±0.15 mapped into 0.22w..0.78w. For example, phi = 0.5 gives
  // 0.416w..0.584w.
  const float x1 = 0.22f * w + (phi - 0.15f) * 0.56f * w;
  const float x2 = 0.22f * w + (phi + 0.15f) * 0.56f * w;
  auto band = [&](float shift, juce::Colour ends) {
    juce::ColourGradient gradient(ends, x1 + shift, 0.5f * h, ends, x2 + shift, 0.5f * h, false);
    for (const double at : {0.475, 0.5, 0.525}) gradient.addColour(at, bandColour);
    return gradient;
  };
  g.setGradientFill(band(0.0f, lineColour));
  g.strokePath(path, stroke);
  // When the band crosses an end, a second stroke shifted by the mapped width draws the wrapped
  // part at the other end. Its gradient ends are transparent.
  if (phi - 0.15f < 0.0f) {
    g.setGradientFill(band(0.56f * w, lineColour.withAlpha(static_cast<juce::uint8>(0))));
    g.strokePath(path, stroke);
  } else if (phi + 0.15f > 1.0f) {
    g.setGradientFill(band(-0.56f * w, lineColour.withAlpha(static_cast<juce::uint8>(0))));
    g.strokePath(path, stroke);
  }
}

void WaveformBackgroundComponent::timerCallback() {
  if (morphing) {
    // Each tick adds 1/4.5, so a morph finishes on the fifth tick.
    morphProgress += 1.0f / (timerRate * 0.15f);
    if (morphProgress >= 1.0f) {
      morphing = false;
      morphProgress = 1.0f;
    }
    repaint();
    return;
  }
  const auto lfo = readLfo();
  // lastPhase and lastFadeGain start at -1, so the first idle tick always repaints.
  if (std::abs(lfo.phase - lastPhase) > 0.001f || std::abs(lfo.fadeGain - lastFadeGain) > 0.001f) {
    lastPhase = lfo.phase;
    lastFadeGain = lfo.fadeGain;
    repaint();
  }
}
