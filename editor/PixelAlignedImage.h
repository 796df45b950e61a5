#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

// A picture of part of a component kept in the window's own pixels. The
// editor's content sits under a slight, uneven scale (the frame's inset), so
// an image cached at the component's size has to be resampled pixel by pixel
// on every repaint. This one is drawn once with the exact transform the
// window paints the component with, fraction of a pixel included, and then
// copied straight into each repaint.
//
// The transform is worked out from the component's parents and the
// context's pixel scale; where the context is not the window's or a
// snapshot's (a parent's own cached image), the picture still lands in its
// place, only resampled as JUCE's own cached images are.
class PixelAlignedImage {
 public:
  // Draws `area` of `component` (its local coordinates) into `g` at
  // `opacity`; `render` paints that area (in local coordinates) whenever the
  // image is out of date.
  void draw(juce::Graphics& g, const juce::Component& component, juce::Rectangle<int> area, float opacity,
            const std::function<void(juce::Graphics&)>& render);

  void invalidate() noexcept { valid = false; }
  void release() {
    image = {};
    valid = false;
  }

  // How `component`'s local coordinates map to the pixels of the window (or
  // snapshot) that `g` paints; nothing for a degenerate transform.
  static std::optional<juce::AffineTransform> windowTransform(const juce::Component& component,
                                                              const juce::Graphics& g);

 private:
  juce::Image image;
  juce::AffineTransform drawnWith;  // local to image pixels
  juce::Rectangle<int> drawnArea;
  bool valid = false;
};

// A component buffered to a PixelAlignedImage, in place of JUCE's
// setBufferedToImage: redrawn only when it repaints, copied otherwise.
class PixelAlignedCache : public juce::CachedComponentImage {
 public:
  explicit PixelAlignedCache(juce::Component& c) : owner(c) {}

  // Buffers `c` (which owns the cache from then on).
  static void attachTo(juce::Component& c) { c.setCachedComponentImage(new PixelAlignedCache(c)); }

  void paint(juce::Graphics& g) override;
  bool invalidateAll() override {
    picture.invalidate();
    return true;
  }
  bool invalidate(const juce::Rectangle<int>&) override {
    picture.invalidate();
    return true;
  }
  void releaseResources() override { picture.release(); }

 private:
  juce::Component& owner;
  PixelAlignedImage picture;
};
