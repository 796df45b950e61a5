#include "RepaintPacer.h"

#include <utility>

namespace {

// However long a paint took, the window is held back at most this long
// after it, so a very slow machine still sees the editor move.
constexpr double kLongestRestMs = 250.0;

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

}  // namespace

// Sits where JUCE keeps a component's cached image: every repaint asked for
// inside the component passes through it on its way to the window, and the
// component's paint is called through it.
class RepaintPacer::Gate : public juce::CachedComponentImage {
 public:
  explicit Gate(RepaintPacer& p) : pacer(p) {}

  void paint(juce::Graphics& g) override {
    const double start = nowMs();
    pacer.content.paintEntireComponent(g, false);
    pacer.painted(start, nowMs());
  }
  bool invalidateAll() override { return invalidate(pacer.content.getLocalBounds()); }
  bool invalidate(const juce::Rectangle<int>& area) override {
    if (pacer.passing) return true;
    pacer.hold(area);
    return false;
  }
  void releaseResources() override {}

 private:
  RepaintPacer& pacer;
};

RepaintPacer::RepaintPacer(juce::Component& c) : content(c), frame(&c, [this] { onFrame(); }) {
  gate = new Gate(*this);
  content.setCachedComponentImage(gate);
}

RepaintPacer::~RepaintPacer() {
  if (content.getCachedComponentImage() == gate) content.setCachedComponentImage(nullptr);
}

void RepaintPacer::hold(juce::Rectangle<int> area) {
  area = area.getIntersection(content.getLocalBounds());
  if (area.isEmpty()) return;
  size_t kept = 0;
  for (size_t i = 0; i < heldCount; ++i) {
    if (held[i].contains(area)) return;
    if (!area.contains(held[i])) held[kept++] = held[i];
  }
  heldCount = kept;
  if (heldCount < held.size()) {
    held[heldCount++] = area;
    return;
  }
  for (size_t i = 0; i < heldCount; ++i) area = area.getUnion(held[i]);
  held[0] = area;
  heldCount = 1;
}

void RepaintPacer::onFrame() {
  if (heldCount == 0 || nowMs() < restUntil) return;
  release();
}

void RepaintPacer::release() {
  if (heldCount == 0) return;
  const auto areas = held;
  const size_t count = std::exchange(heldCount, 0);
  const juce::ScopedValueSetter<bool> through(passing, true);
  for (size_t i = 0; i < count; ++i) content.repaint(areas[i]);
  ++frames;
}

void RepaintPacer::painted(double startMs, double endMs) {
  lastPaintCost = endMs - startMs;
  restUntil = endMs + juce::jmin(lastPaintCost, kLongestRestMs);
  ++paints;
}
