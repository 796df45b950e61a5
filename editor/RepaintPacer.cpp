#include "RepaintPacer.h"

#include <algorithm>

namespace {

// However long a paint took, the window is held back at most this long
// after it, so a very slow machine still sees the editor move.
constexpr double kLongestRestMs = 250.0;
// What one frame may paint, judged by what the last large ones cost per
// pixel: a storm that changes everything on a large window is painted in
// bands, so no turn of the message loop grows with the window's size.
constexpr double kFrameBudgetMs = 12.0;
// Paints smaller than this say more about fixed costs than about pixels.
constexpr double kMeasuredArea = 64.0 * 1024.0;
// A band is never thinner than this: every frame makes progress.
constexpr int kThinnestBand = 8;

double areaOf(juce::Rectangle<int> r) { return static_cast<double>(r.getWidth()) * static_cast<double>(r.getHeight()); }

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
  // Full: joins the area whose rectangle grows least, keeping its place in
  // the queue.
  size_t best = 0;
  double growth = 0.0;
  for (size_t i = 0; i < heldCount; ++i) {
    const double g = areaOf(held[i].getUnion(area)) - areaOf(held[i]);
    if (i == 0 || g < growth) {
      best = i;
      growth = g;
    }
  }
  held[best] = held[best].getUnion(area);
}

void RepaintPacer::onFrame() {
  if (heldCount == 0 || nowMs() < restUntil) return;
  releaseWithin(pixelCostMs > 0.0 ? kFrameBudgetMs / pixelCostMs : -1.0);
}

void RepaintPacer::release() { releaseWithin(-1.0); }

void RepaintPacer::releaseWithin(double pixels) {
  if (heldCount == 0) return;
  // Oldest first: whole areas while they fit, then a band off the top of
  // the next; the rest waits for the following frames.
  std::array<juce::Rectangle<int>, 17> out;
  size_t count = 0, taken = 0;
  for (; taken < heldCount; ++taken) {
    const double a = areaOf(held[taken]);
    if (pixels < 0.0 || a <= pixels) {
      out[count++] = held[taken];
      if (pixels >= 0.0) pixels -= a;
      continue;
    }
    auto& next = held[taken];
    int rows = static_cast<int>(pixels / static_cast<double>(next.getWidth()));
    if (count == 0) rows = juce::jmax(rows, kThinnestBand);
    if (rows > 0) out[count++] = next.removeFromTop(rows);
    if (next.isEmpty()) ++taken;
    break;
  }
  std::copy(held.begin() + static_cast<std::ptrdiff_t>(taken), held.begin() + static_cast<std::ptrdiff_t>(heldCount),
            held.begin());
  heldCount -= taken;
  const juce::ScopedValueSetter<bool> through(passing, true);
  for (size_t i = 0; i < count; ++i) {
    releasedArea += areaOf(out[i]);
    content.repaint(out[i]);
  }
  ++frames;
}

void RepaintPacer::painted(double startMs, double endMs) {
  lastPaintCost = endMs - startMs;
  if (releasedArea >= kMeasuredArea) {
    const double cost = lastPaintCost / releasedArea;
    pixelCostMs = pixelCostMs > 0.0 ? 0.5 * (pixelCostMs + cost) : cost;
  }
  releasedArea = 0.0;
  restUntil = endMs + juce::jmin(lastPaintCost, kLongestRestMs);
  ++paints;
}
