#include "PixelAlignedImage.h"

#include <cmath>

namespace {

bool nearlySame(const juce::AffineTransform& a, const juce::AffineTransform& b) {
  constexpr float e = 1.0e-4f;
  return std::abs(a.mat00 - b.mat00) < e && std::abs(a.mat01 - b.mat01) < e && std::abs(a.mat02 - b.mat02) < e &&
         std::abs(a.mat10 - b.mat10) < e && std::abs(a.mat11 - b.mat11) < e && std::abs(a.mat12 - b.mat12) < e;
}

}  // namespace

std::optional<juce::AffineTransform> PixelAlignedImage::windowTransform(const juce::Component& component,
                                                                        const juce::Graphics& g) {
  // Child to parent: the child's position, then its own transform, up to the
  // top-level component, which is painted at the origin through its own
  // transform and a uniform scale: the window's, or a snapshot's.
  juce::AffineTransform t;
  const juce::Component* c = &component;
  for (; c->getParentComponent() != nullptr; c = c->getParentComponent()) {
    t = t.translated(static_cast<float>(c->getX()), static_cast<float>(c->getY()));
    if (c->isTransformed()) t = t.followedBy(c->getTransform());
  }
  if (c->isTransformed()) t = t.followedBy(c->getTransform());
  const float chainScale = std::sqrt(std::abs(t.getDeterminant()));
  const float contextScale = g.getInternalContext().getPhysicalPixelScaleFactor();
  if (!(chainScale > 0.0f) || !(contextScale > 0.0f) || !std::isfinite(chainScale / contextScale)) return std::nullopt;
  return t.scaled(contextScale / chainScale);
}

void PixelAlignedImage::draw(juce::Graphics& g, const juce::Component& component, juce::Rectangle<int> area,
                             float opacity, const std::function<void(juce::Graphics&)>& render) {
  if (area.isEmpty()) return;
  juce::AffineTransform toImage;
  juce::Rectangle<int> pixels;
  // A hair past the pixel grid: the renderer copies an image without
  // resampling only when it lands within an eighth of a pixel after a grid
  // line, and rounding could otherwise leave it just before one.
  float bias = 0.0f;
  if (const auto window = windowTransform(component, g)) {
    pixels = area.toFloat().transformedBy(*window).getSmallestIntegerContainer();
    toImage = window->translated(static_cast<float>(-pixels.getX()), static_cast<float>(-pixels.getY()));
    bias = 1.0f / 64.0f;
  } else {
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    pixels = (area.toFloat().withZeroOrigin() * s).getSmallestIntegerContainer();
    toImage = juce::AffineTransform::translation(static_cast<float>(-area.getX()), static_cast<float>(-area.getY()))
                  .scaled(s);
  }
  if (pixels.isEmpty()) return;
  if (!valid || image.getWidth() != pixels.getWidth() || image.getHeight() != pixels.getHeight() || area != drawnArea ||
      !nearlySame(toImage, drawnWith)) {
    if (image.getWidth() == pixels.getWidth() && image.getHeight() == pixels.getHeight())
      image.clear(image.getBounds());
    else
      image = juce::Image(juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(), true);
    juce::Graphics ig(image);
    ig.addTransform(toImage);
    ig.reduceClipRegion(area);
    render(ig);
    drawnWith = toImage;
    drawnArea = area;
    valid = true;
  }
  const juce::Graphics::ScopedSaveState state(g);
  g.setOpacity(opacity);
  g.drawImageTransformed(image, juce::AffineTransform::translation(bias, bias).followedBy(toImage.inverted()));
}

void PixelAlignedCache::paint(juce::Graphics& g) {
  picture.draw(g, owner, owner.getLocalBounds(), owner.getAlpha(),
               [this](juce::Graphics& ig) { owner.paintEntireComponent(ig, true); });
}
