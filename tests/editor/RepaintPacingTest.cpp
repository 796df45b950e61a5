// How the editor paints: widgets kept as images in the window's own pixels,
// drawn the same as without them, and repaints paced so that painting never
// takes the whole message thread. The pacing tests run in a real window
// (RealWindow*, under Xvfb): frames come from the window's own timer.

#include "GuiTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "editor/PixelAlignedImage.h"
#include "editor/RepaintPacer.h"

namespace {

bool haveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != 0;
}

// A dial-like drawing with edges at every angle and some text, so a picture
// that was resampled or shifted shows.
void drawDial(juce::Graphics& g, juce::Rectangle<float> r) {
  g.setColour(juce::Colour(0xff202428));
  g.fillRoundedRectangle(r.reduced(2.0f), 5.0f);
  g.setColour(juce::Colour(0xffd23c3c));
  juce::Path arc;
  arc.addCentredArc(r.getCentreX(), r.getCentreY(), r.getWidth() * 0.35f, r.getHeight() * 0.35f, 0.0f, -2.4f, 1.1f,
                    true);
  g.strokePath(arc, juce::PathStrokeType(3.0f));
  g.setColour(juce::Colours::white);
  g.setFont(11.0f);
  g.drawText("0.42", r.removeFromBottom(14.0f), juce::Justification::centred);
}

struct Dial : juce::Component {
  int paints = 0;
  void paint(juce::Graphics& g) override {
    ++paints;
    drawDial(g, getLocalBounds().toFloat());
  }
};

// The dial inside a parent under a transform, as the editor's content sits
// under the frame's inset.
struct Scene : juce::Component {
  juce::Component inset;
  Dial dial;
  Scene(juce::AffineTransform t, juce::Rectangle<int> dialBounds) {
    setSize(400, 300);
    addAndMakeVisible(inset);
    inset.setBounds(0, 0, 400, 300);
    inset.setTransform(t);
    inset.addAndMakeVisible(dial);
    dial.setBounds(dialBounds);
  }
  juce::Image shot(float scale = 1.0f) { return createComponentSnapshot(getLocalBounds(), true, scale); }
};

// How many pixels of two pictures differ at all.
int differingPixels(const juce::Image& a, const juce::Image& b) {
  if (a.getBounds() != b.getBounds()) return -1;
  int n = 0;
  for (int y = 0; y < a.getHeight(); ++y)
    for (int x = 0; x < a.getWidth(); ++x)
      if (a.getPixelAt(x, y) != b.getPixelAt(x, y)) ++n;
  return n;
}

}  // namespace

// Drawn from the cache, the dial is the dial drawn directly, pixel for
// pixel, under the editor's own insets, a fraction of a pixel off the grid
// and in a snapshot at another scale.
TEST(PixelAlignedImage, LooksAsDrawnDirectlyUnderEveryInset) {
  struct Case {
    const char* what;
    juce::AffineTransform transform;
    float snapshotScale;
  };
  const auto inset = [](float w, float h) {
    const float m = 0.008f * h;
    return juce::AffineTransform::scale((w - 2 * m) / w, (h - 2 * m) / h).translated(m, m);
  };
  const Case cases[] = {
      {"no transform", {}, 1.0f},
      {"inset at 765 x 537", inset(765, 537), 1.0f},
      {"inset at 1126 x 790", inset(1126, 790), 1.0f},
      {"inset at 2252 x 1580", inset(2252, 1580), 1.0f},
      {"a third of a pixel over", juce::AffineTransform::translation(0.33f, 0.67f), 1.0f},
      {"inset, snapshot at twice the size", inset(1126, 790), 2.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scene direct(c.transform, {37, 21, 90, 110}), cached(c.transform, {37, 21, 90, 110});
    PixelAlignedCache::attachTo(cached.dial);
    EXPECT_EQ(differingPixels(direct.shot(c.snapshotScale), cached.shot(c.snapshotScale)), 0);
  }
}

// The picture is drawn once and copied after that; a repaint of the dial, a
// move by a fraction of a pixel or another scale draw it again.
TEST(PixelAlignedImage, DrawsAgainOnlyWhenItMustLookDifferent) {
  Scene scene(juce::AffineTransform::scale(0.99f, 0.984f).translated(8.5f, 8.5f), {37, 21, 90, 110});
  PixelAlignedCache::attachTo(scene.dial);
  auto& dial = scene.dial;
  scene.shot();
  ASSERT_EQ(dial.paints, 1);
  scene.shot();
  EXPECT_EQ(dial.paints, 1) << "copied, not drawn";
  dial.repaint();
  scene.shot();
  EXPECT_EQ(dial.paints, 2) << "a repaint draws it again";
  scene.inset.setTransform(juce::AffineTransform::scale(0.99f, 0.984f).translated(8.75f, 8.5f));
  scene.shot();
  EXPECT_EQ(dial.paints, 3) << "moved by a quarter of a pixel";
  scene.shot(2.0f);
  EXPECT_EQ(dial.paints, 4) << "another scale";
}

namespace {

// A window with a paced content component: a dial whose paint takes
// `paintMs`, and the times each paint started and ended.
struct PacedWindow {
  struct SlowDial : Dial {
    struct Span {
      double start, end;
      uint64_t frames;  // released by the pacer so far
    };
    int paintMs = 0;
    const RepaintPacer* pacer = nullptr;
    std::vector<Span> spans;
    void paint(juce::Graphics& g) override {
      const double start = juce::Time::getMillisecondCounterHiRes();
      Dial::paint(g);
      while (juce::Time::getMillisecondCounterHiRes() - start < paintMs) {
      }
      spans.push_back(
          {start, juce::Time::getMillisecondCounterHiRes(), pacer != nullptr ? pacer->framesReleased() : 0});
    }
  };
  struct Content : juce::Component {
    SlowDial dial;
    Content() {
      addAndMakeVisible(dial);
      dial.setBounds(20, 20, 120, 140);
    }
  };
  juce::Component window;
  Content content;
  std::unique_ptr<RepaintPacer> pacer;

  PacedWindow() {
    window.setSize(300, 240);
    window.addAndMakeVisible(content);
    content.setBounds(window.getLocalBounds());
    pacer = std::make_unique<RepaintPacer>(content);
    content.dial.pacer = pacer.get();
    window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window.setVisible(true);
    // The window's first paints come from the X server (it was mapped), not
    // through the pacer: wait until they are over.
    int paints = -1;
    for (int i = 0; i < 100 && paints != content.dial.paints; ++i) {
      paints = content.dial.paints;
      guitest::pump(100);
    }
  }
  ~PacedWindow() {
    pacer.reset();
    window.removeFromDesktop();
  }
};

}  // namespace

// A repaint waits for the window's next frame and is painted in it.
TEST(RealWindowPacing, ARepaintIsHeldUntilTheNextFrameAndPaintedThere) {
  if (!haveDisplay()) GTEST_SKIP() << "needs a display (scripts/xvfb-run.sh)";
  PacedWindow w;
  auto& dial = w.content.dial;
  const int before = dial.paints;
  const auto frames = w.pacer->framesReleased();
  dial.repaint();
  EXPECT_TRUE(w.pacer->isHolding());
  ASSERT_TRUE(guitest::pumpUntil([&] { return dial.paints > before; }, 5000)) << "never painted";
  EXPECT_FALSE(w.pacer->isHolding());
  EXPECT_EQ(w.pacer->framesReleased(), frames + 1);
}

// Repaints asked for all the time by a component whose paint takes 30 ms,
// longer than a frame: after each paint the window rests at least as long as
// the paint took, and the message loop's other timers run in between.
TEST(RealWindowPacing, ASlowPaintRestsTheWindowAsLongAsItTook) {
  if (!haveDisplay()) GTEST_SKIP() << "needs a display (scripts/xvfb-run.sh)";
  PacedWindow w;
  auto& dial = w.content.dial;
  dial.paintMs = 30;
  dial.spans.clear();
  struct Asker : juce::Timer {
    juce::Component* c = nullptr;
    std::vector<double> ticks;
    void timerCallback() override {
      ticks.push_back(juce::Time::getMillisecondCounterHiRes());
      c->repaint();
    }
  } asker;
  asker.c = &dial;
  asker.startTimer(5);
  guitest::pumpUntil([&] { return dial.spans.size() >= 12; }, 20000);
  asker.stopTimer();
  ASSERT_GE(dial.spans.size(), 12u);
  for (size_t i = 1; i < dial.spans.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& last = dial.spans[i - 1];
    const auto& next = dial.spans[i];
    // The X server may have the window painted on its own (it was mapped,
    // uncovered): only a paint the pacer let through keeps its pace.
    if (next.frames > last.frames) {
      EXPECT_GE(next.start - last.end, last.end - last.start) << "rested less than the paint took";
    }
    const bool tickedBetween =
        std::any_of(asker.ticks.begin(), asker.ticks.end(), [&](double t) { return t > last.end && t < next.start; });
    EXPECT_TRUE(tickedBetween) << "no other timer ran between two paints";
  }
}

// A whole large window changing at once, on a machine where painting it
// takes 60 ms: it is painted in bands over several frames, top to bottom,
// until every row has been painted.
TEST(RealWindowPacing, ALargeRepaintIsPaintedInBandsOverSeveralFrames) {
  if (!haveDisplay()) GTEST_SKIP() << "needs a display (scripts/xvfb-run.sh)";
  // Painting costs 60 ms for the whole area, in proportion to what is painted.
  struct Slow : juce::Component {
    std::vector<juce::Rectangle<int>> painted;
    void paint(juce::Graphics& g) override {
      const auto clip = g.getClipBounds();
      painted.push_back(clip);
      const double ms = 60.0 * static_cast<double>(clip.getWidth() * clip.getHeight()) /
                        static_cast<double>(getWidth() * getHeight());
      const double start = juce::Time::getMillisecondCounterHiRes();
      while (juce::Time::getMillisecondCounterHiRes() - start < ms) {
      }
      g.fillAll(juce::Colours::darkgrey);
    }
  };
  juce::Component window;
  Slow content;
  window.setSize(1000, 700);
  window.addAndMakeVisible(content);
  content.setBounds(window.getLocalBounds());
  RepaintPacer pacer(content);
  window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
  window.setVisible(true);
  // The first paints (the window mapped) teach the pacer what a pixel costs.
  for (int round = 0; round < 2; ++round) {
    content.repaint();
    ASSERT_TRUE(guitest::pumpUntil([&] { return !pacer.isHolding(); }, 10000));
    guitest::pump(100);
  }
  content.painted.clear();
  const auto frames = pacer.framesReleased();
  content.repaint();
  ASSERT_TRUE(guitest::pumpUntil([&] { return !pacer.isHolding(); }, 10000));
  guitest::pump(100);
  window.removeFromDesktop();

  EXPECT_GE(pacer.framesReleased() - frames, 3u) << "painted in too few frames";
  int next = 0;  // the first row not painted yet
  for (const auto& r : content.painted) {
    EXPECT_EQ(r.getWidth(), 1000) << "a band spans the window";
    EXPECT_LE(r.getY(), next) << "rows left out";
    next = juce::jmax(next, r.getBottom());
  }
  EXPECT_EQ(next, 700) << "not every row was painted";
}
