/*
 * Draws a JUCE keyboard in two layouts and turns mouse, touch and computer-key input into notes on
 * the shared MidiKeyboardState. In piano mode, pointers press keys through updateNoteUnderMouse.
 * In MPE mode, each touch also queues its own pitch bend, pressure and CC74 to the processor on a
 * per-touch channel. The listener callbacks only set atomic bits and a flag; the 50 ms timer
 * rebuilds the drawn-down bits from the processor's held-note display, repaints on change and
 * positions the touch rings. Per-pointer hover and down notes are held in arrays indexed by mouse
 * source index, with -1 for none.
 */
#include "CustomJuceMidiKeyboard.h"

#include "EditorBinaryData.h"
#include "editor/ColourPalette.h"
#include "editor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include <bitset>
#include <cmath>

namespace {

constexpr int kTimerMs = 50;
constexpr int kPointerSlots = 32;
// Semitones covered by a full pitch bend in either direction: a 12-semitone slide bends 12 / 48 x
// 8192 = 2048 above centre.
constexpr float kBendRange = 48.0f;

juce::Colour overlay(juce::Colour base, juce::Colour top) { return base.overlaidWith(top); }

}  // namespace

// ---------------------------------------------------------------------------
// Rings

MPECircleComponent::MPECircleComponent() : circleColour(colCompoWhite.withAlpha(static_cast<juce::uint8>(0x80))) {
  // Touches pass through the ring to the keyboard underneath.
  setInterceptsMouseClicks(false, false);
}

void MPECircleComponent::paint(juce::Graphics& g) {
  const float r = static_cast<float>(juce::jmin(getWidth(), getHeight())) / 2.0f;
  if (r < 1.0f) return;
  // The ring's path has a diameter of 1.82 r, and its 0.16 r stroke reaches 0.08 r past the path.
  // For r = 50 the stroke spans 0.5 to 99.5, inside the component.
  const float start = r - 0.91f * r;
  g.setColour(circleColour);
  juce::Path ring;
  ring.addEllipse(start, start, 1.82f * r, 1.82f * r);
  g.strokePath(ring, juce::PathStrokeType(0.16f * r, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// ---------------------------------------------------------------------------
// Construction

juce::String CustomJuceMidiKeyboard::helpTextAt(juce::Point<int>) const {
  return "The on-screen keyboard plays notes. With MPE Keys on, every touch plays its own MPE note.";
}

CustomJuceMidiKeyboard::CustomJuceMidiKeyboard(juce::MidiKeyboardState& state, PluginProcessor& p)
    : juce::KeyboardComponentBase(juce::KeyboardComponentBase::horizontalKeyboard),
      ShownTimer(static_cast<juce::Component&>(*this)), keyboardState(state),
      processor(p) {
  // Paired with removeListener in the destructor.
  keyboardState.addListener(this);
  // Each character plays the semitone of its position, from 'a' at offset 0 to ';' at offset 16,
  // above the octave in computerKeyOctave.
  const char* keys = "awsedftgyhujkolp;";
  for (int offset = 0; keys[offset] != 0; ++offset)
    setKeyPressForNote(juce::KeyPress(static_cast<int>(keys[offset]), juce::ModifierKeys(), 0), offset);
  // Room for 32 pointers, with -1 meaning no note; growPointerArrays extends both arrays for
  // higher indices.
  hoverNotes.insertMultiple(0, -1, kPointerSlots);
  downNotes.insertMultiple(0, -1, kPointerSlots);
  colourChanged();
  setWantsKeyboardFocus(true);
  labelTypeface = juce::Typeface::createSystemTypefaceFor(EditorData::RobotoRegular_ttf,
                                                          static_cast<size_t>(EditorData::RobotoRegular_ttfSize));
  // MPE mode is taken from the stored parameter, but only when that parameter exists.
  if (auto* mpe = processor.getValueTreeState().getRawParameterValue(pid::MPEKeys)) mpeMode.store(mpe->load() > 0.5f);
  // With no note held for a second, notes from the host show within 100 ms.
  slowDownWhenQuiet(2 * kTimerMs, 1000 / kTimerMs);
  startTimer(kTimerMs);
  // Rings start hidden; updateCircles shows, moves and sizes them.
  for (auto& ring : touchCircles) {
    ring = std::make_unique<MPECircleComponent>();
    ring->circleColour = colCompoWhite.withAlpha(static_cast<juce::uint8>(0x80));
    addAndMakeVisible(*ring);
    ring->setVisible(false);
  }
}

CustomJuceMidiKeyboard::~CustomJuceMidiKeyboard() {
  // First: once this returns the state calls no callback of ours.
  keyboardState.removeListener(this);
  stopTimer();
}

// ---------------------------------------------------------------------------
// Geometry

float CustomJuceMidiKeyboard::mpeKeyWidth() const {
  // The width between the two scroll buttons holds 24 keys: a 1000 px keyboard with 20 px buttons
  // gives 40 px per key.
  return (static_cast<float>(getWidth()) - 2.0f * static_cast<float>(getScrollButtonWidth())) / 24.0f;
}

juce::Rectangle<float> CustomJuceMidiKeyboard::mpeKeyRect(int note) const {
  const float k = mpeKeyWidth();
  const float m = static_cast<float>(getScrollButtonWidth());
  const int lowest = getLowestVisibleKey();
  // Keys run left to right from the lowest visible key at full height; with that geometry, the key
  // three above it starts at x = 140.
  return {m + static_cast<float>(note - lowest) * k, 0.0f, k, static_cast<float>(getHeight())};
}

juce::Rectangle<float> CustomJuceMidiKeyboard::keyRect(int note) const {
  return isMpeMode() ? mpeKeyRect(note) : getRectangleForKey(note);
}

// Returns the note and a velocity factor, or -1 when no key is hit.
std::pair<int, float> CustomJuceMidiKeyboard::noteAt(juce::Point<float> p) {
  if (!isMpeMode()) {
    // Only where the keyboard itself takes the click. JUCE's own lookup asks
    // the window for that, which a keyboard not on screen never has.
    if (!getLocalBounds().toFloat().contains(p)) return {-1, 0.0f};
    auto* top = getTopLevelComponent();
    if (top != this && top->getComponentAt(top->getLocalPoint(this, p)) != this) return {-1, 0.0f};
    // Black keys are searched first because they overlap the white keys. Their factor is the depth
    // down the key, which scales velocity when velocityFromPosition is set.
    const int lo = getRangeStart(), hi = getRangeEnd();
    // Black keys lie on top in their upper part.
    for (int n = lo; n <= hi; ++n)
      if (juce::MidiMessage::isMidiNoteBlack(n) && getRectangleForKey(n).contains(p))
        return {n, juce::jmax(0.0f, p.y / getBlackNoteLength())};
    // White keys match on x alone, so a press below a black key lands on the white key beneath it.
    for (int n = lo; n <= hi; ++n)
      if (!juce::MidiMessage::isMidiNoteBlack(n)) {
        const auto r = getRectangleForKey(n);
        if (p.x >= r.getX() && p.x < r.getRight()) return {n, juce::jmax(0.0f, p.y / getWhiteNoteLength())};
      }
    return {-1, 0.0f};
  }
  if (p.x < 0.0f || p.y < 0.0f || p.x >= static_cast<float>(getWidth()) || p.y >= static_cast<float>(getHeight()))
    return {-1, 0.0f};
  const float k = mpeKeyWidth();
  // The negated test also rejects a NaN width.
  if (!(k > 0.0f)) return {-1, 0.0f};
  const float m = static_cast<float>(getScrollButtonWidth());
  const int note = getLowestVisibleKey() + static_cast<int>((p.x - m) / k);
  // In MPE mode the note comes from x alone, clamped to the keyboard's range, and the factor is
  // the current velocity.
  return {juce::jlimit(getRangeStart(), getRangeEnd(), note), velocity};
}

void CustomJuceMidiKeyboard::applyKeyWidth(float width) {
  // setKeyWidth lays the keyboard out again, so an unchanged width is not set.
  if (!juce::approximatelyEqual(getKeyWidth(), width)) setKeyWidth(width);
}

void CustomJuceMidiKeyboard::resized() {
  const float m = static_cast<float>(getScrollButtonWidth());
  if (isMpeMode() && getWidth() > 0) {
    // In MPE mode the key width is forced to a seventh of the inner width, and the previous
    // nonzero width is kept for leaving the mode.
    const float target = juce::jmax(1.0f, (static_cast<float>(getWidth()) - 2.0f * m) / 7.0f);
    const float current = getKeyWidth();
    if (!juce::approximatelyEqual(current, target)) {
      if (current > 0.0f) savedKeyWidth = current;
      setKeyWidth(target);  // lays out again with the new width
      // setKeyWidth calls back into resized, whose second pass finds the widths equal and runs the
      // font refresh and base layout below.
      return;
    }
  }
  refreshCachedWhiteKeyFont();
  juce::KeyboardComponentBase::resized();
}

void CustomJuceMidiKeyboard::setMpeMode(bool on) {
  JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
  const bool old = mpeMode.exchange(on);
  const float m = static_cast<float>(getScrollButtonWidth());
  if (on && !old) {
    savedKeyWidth = getKeyWidth();
    applyKeyWidth(juce::jmax(1.0f, (static_cast<float>(getWidth()) - 2.0f * m) / 7.0f));
  } else if (!on && old && savedKeyWidth > 0.0f) {
    applyKeyWidth(savedKeyWidth);
  }
  repaint();
}

void CustomJuceMidiKeyboard::repaintKey(int note) {
  // Notes outside the range, including -1 for no note, repaint nothing.
  if (note < getRangeStart() || note > getRangeEnd()) return;
  repaint(keyRect(note).getSmallestIntegerContainer().getIntersection(getLocalBounds()));
}

// ---------------------------------------------------------------------------
// Drawing

void CustomJuceMidiKeyboard::colourChanged() {
  // The component is opaque only when the white key colour has no transparency, since that colour
  // fills the background.
  setOpaque(findColour(whiteKeyColourId).isOpaque());
  repaint();
}

void CustomJuceMidiKeyboard::refreshCachedWhiteKeyFont() {
  // Label height follows the key width up to 12: a 10 px key gives 9. The font is rebuilt only
  // when the height changes.
  const float h = juce::jmin(12.0f, 0.9f * getKeyWidth());
  if (h == whiteKeyFontHeight) return;
  whiteKeyFontHeight = h;
  whiteKeyFont = juce::Font(labelTypeface).withHeight(h).withHorizontalScale(0.9f);
}

juce::String CustomJuceMidiKeyboard::getWhiteNoteText(int note) const {
  // Only C keys are labelled, with octaves counted from -2: note 60 shows C3 and note 0 shows C-2.
  if (note < 0 || note % 12 != 0) return {};
  return "C" + juce::String(note / 12 - 2);
}

bool CustomJuceMidiKeyboard::isDrawnDown(int note) const noexcept {
  if (note < 0 || note > 127) return false;
  // Note 70 reads bit 6 of word 1.
  const auto word = notesDrawnDown[static_cast<size_t>(note >> 6)].load(std::memory_order_relaxed);
  return (word >> (note & 63)) & 1u;
}

void CustomJuceMidiKeyboard::paint(juce::Graphics& g) {
  drawKeyboardBackground(g, getLocalBounds().toFloat());
  if (isMpeMode()) g.fillAll(colCompoDarkDarkGrey);
  const auto clip = g.getClipBounds();
  static constexpr int whites[] = {0, 2, 4, 5, 7, 9, 11};
  static constexpr int blacks[] = {1, 3, 6, 8, 10};
  const int lo = getRangeStart(), hi = getRangeEnd();
  auto draw = [&](int note, bool white) {
    if (note < lo || note > hi) return;
    const auto r = keyRect(note);
    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f || clip.isEmpty() || !r.intersects(clip.toFloat())) return;
    if (white)
      drawWhiteKey(note, g, r);
    else
      drawBlackKey(note, g, r);
  };
  // Octaves run from 0 to 120, with each octave's white keys drawn before its black ones. draw
  // skips notes outside the range, keys with no area and keys outside the clip.
  for (int base = 0; base <= 120; base += 12) {
    for (int w : whites) draw(base + w, true);
    for (int b : blacks) draw(base + b, false);
  }
}

void CustomJuceMidiKeyboard::drawKeyboardBackground(juce::Graphics& g, juce::Rectangle<float> area) {
  if (isMpeMode()) {
    g.setColour(colCompoDarkDarkGrey);
    g.fillRoundedRectangle(area, 0.1f * area.getHeight());
  } else {
    g.fillAll(findColour(whiteKeyColourId));
  }
  // The shadow and the line end at the right edge of the top key.
  const float right = getRectangleForKey(getRangeEnd()).getRight();
  const auto shadow = findColour(keyShadowColourId);
  if (!shadow.isTransparent()) {
    // A 5 px gradient runs from the shadow colour at the top edge to transparent.
    g.setGradientFill(juce::ColourGradient(shadow, 0.0f, 0.0f, shadow.withAlpha(0.0f), 0.0f, 5.0f, false));
    g.fillRect(0.0f, 0.0f, right, 5.0f);
  }
  const auto line = findColour(keyLineColourId);
  if (!line.isTransparent()) {
    g.setColour(line);
    g.fillRect(0.0f, static_cast<float>(getHeight()) - 1.0f, right, 1.0f);
  }
}

void CustomJuceMidiKeyboard::drawWhiteKey(int note, juce::Graphics& g, juce::Rectangle<float> r) {
  const bool down = isDrawnDown(note);
  const bool over = hoverKeys[note];
  // Piano mode uses the base-style drawing; MPE mode draws its own inset key.
  if (!isMpeMode()) {
    drawWhiteNote(note, g, r, down, over, findColour(keyLineColourId), findColour(labelColourId));
    return;
  }
  auto c = findColour(whiteKeyColourId);
  if (down) c = overlay(c, findColour(downOverlayColourId));
  if (over) c = overlay(c, findColour(hoverOverlayColourId));
  // Inset 2 px at the sides and 1 px at top and bottom, never below zero size.
  const juce::Rectangle<float> b(r.getX() + 2.0f, r.getY() + 1.0f, juce::jmax(0.0f, r.getWidth() - 4.0f),
                                 juce::jmax(0.0f, r.getHeight() - 2.0f));
  g.setColour(c);
  g.fillRoundedRectangle(b, 0.05f * b.getWidth());
  g.setColour(findColour(keyLineColourId));
  // The centre line runs from 10% to 90% of the key height.
  g.drawLine(b.getCentreX(), b.getY() + 0.1f * b.getHeight(), b.getCentreX(), b.getBottom() - 0.1f * b.getHeight(),
             2.0f);
  const auto text = getWhiteNoteText(note);
  if (text.isEmpty()) return;
  refreshCachedWhiteKeyFont();
  g.setColour(findColour(labelColourId));
  g.setFont(whiteKeyFont);
  g.drawText(text, b.withHeight(juce::jmax(0.0f, b.getHeight() - 2.0f)), juce::Justification::centredBottom, false);
}

void CustomJuceMidiKeyboard::drawBlackKey(int note, juce::Graphics& g, juce::Rectangle<float> r) {
  const bool down = isDrawnDown(note);
  const bool over = hoverKeys[note];
  if (!isMpeMode()) {
    drawBlackNote(note, g, r, down, over, findColour(blackKeyColourId));
    return;
  }
  // MPE black keys start from the black key colour constant, not the themed colour, and take the
  // same overlays as white keys.
  auto c = colBlackKeys;
  if (down) c = overlay(c, findColour(downOverlayColourId));
  if (over) c = overlay(c, findColour(hoverOverlayColourId));
  const float h = static_cast<float>(getHeight());
  const juce::Rectangle<float> b(r.getX() + 2.0f, 1.0f, juce::jmax(0.0f, r.getWidth() - 4.0f), juce::jmax(0.0f, h - 2.0f));
  g.setColour(c);
  g.fillRoundedRectangle(b, 0.05f * b.getWidth());
  g.setColour(findColour(whiteKeyColourId));
  g.drawLine(b.getCentreX(), 1.0f + 0.1f * b.getHeight(), b.getCentreX(), 1.0f + b.getHeight() - 0.1f * b.getHeight(),
             2.0f);
}

void CustomJuceMidiKeyboard::drawWhiteNote(int note, juce::Graphics& g, juce::Rectangle<float> r, bool isDown,
                                           bool isOver, juce::Colour lineColour, juce::Colour textColour) {
  // The background already carries the white key colour, so only the down and hover overlays are
  // painted over it.
  auto c = juce::Colours::transparentWhite;
  if (isDown) c = findColour(downOverlayColourId);
  if (isOver) c = overlay(c, findColour(hoverOverlayColourId));
  g.setColour(c);
  g.fillRect(r);
  const auto text = getWhiteNoteText(note);
  if (text.isNotEmpty()) {
    refreshCachedWhiteKeyFont();
    g.setColour(textColour);
    g.setFont(whiteKeyFont);
    g.drawText(text, r.withTrimmedLeft(1.0f).withTrimmedBottom(2.0f), juce::Justification::centredBottom, false);
  }
  if (!lineColour.isTransparent()) {
    g.setColour(lineColour);
    g.fillRect(r.withWidth(1.0f));
    // Each key draws its left edge, and the top key also draws its right edge.
    if (note == getRangeEnd()) g.fillRect(r.getRight(), r.getY(), 1.0f, r.getHeight());
  }
}

void CustomJuceMidiKeyboard::drawBlackNote(int, juce::Graphics& g, juce::Rectangle<float> r, bool isDown, bool isOver,
                                           juce::Colour noteFillColour) {
  auto c = noteFillColour;
  if (isDown) c = overlay(c, findColour(downOverlayColourId));
  if (isOver) c = overlay(c, findColour(hoverOverlayColourId));
  g.setColour(c);
  g.fillRect(r);
  // A held black key keeps the overlay fill, outlined 1 px in its own colour.
  if (isDown) {
    g.setColour(noteFillColour);
    g.drawRect(r, 1.0f);
    return;
  }
  auto face = colBlackKeys;
  if (isOver) face = overlay(face, findColour(hoverOverlayColourId));
  // An up key gets a face inset by an eighteenth of its width on each side and 31/32 of its height
  // tall, so the overlay shows as a rim: an 18 px key has a 1 px rim.
  const float side = r.getWidth() / 18.0f;
  g.setColour(face);
  g.fillRect(r.getX() + side, r.getY(), juce::jmax(0.0f, r.getWidth() - 2.0f * side),
             juce::jmax(0.0f, r.getHeight() * 31.0f / 32.0f));
}

// ---------------------------------------------------------------------------
// Pointers

bool CustomJuceMidiKeyboard::mouseDownOnKey(int, int) { return true; }
// These hooks accept every key and ignore releases, so pointerDown and pointerDrag never reject a
// note because of them.
bool CustomJuceMidiKeyboard::mouseDraggedToKey(int, int) { return true; }
void CustomJuceMidiKeyboard::mouseUpOnKey(int, int) {}

void CustomJuceMidiKeyboard::mouseMove(const juce::MouseEvent& e) {
  // Moves, entries and exits only update hover, but because isDown is false they also release any
  // note this pointer still holds.
  updateNoteUnderMouse(e.position, false, e.source.getIndex());
}
void CustomJuceMidiKeyboard::mouseEnter(const juce::MouseEvent& e) {
  updateNoteUnderMouse(e.position, false, e.source.getIndex());
}
void CustomJuceMidiKeyboard::mouseExit(const juce::MouseEvent& e) {
  updateNoteUnderMouse(e.position, false, e.source.getIndex());
}
// The mouse source index identifies the pointer, so each touch keeps its own slots.
void CustomJuceMidiKeyboard::mouseDown(const juce::MouseEvent& e) { pointerDown(e.position, e.source.getIndex()); }
void CustomJuceMidiKeyboard::mouseDrag(const juce::MouseEvent& e) { pointerDrag(e.position, e.source.getIndex()); }
void CustomJuceMidiKeyboard::mouseUp(const juce::MouseEvent& e) { pointerUp(e.position, e.source.getIndex()); }

// Pads both arrays with -1 so the index has a slot in each.
void CustomJuceMidiKeyboard::growPointerArrays(int pointer) {
  while (hoverNotes.size() <= pointer) hoverNotes.add(-1);
  while (downNotes.size() <= pointer) downNotes.add(-1);
}

void CustomJuceMidiKeyboard::updateNoteUnderMouse(juce::Point<float> p, bool isDown, int i) {
  // Negative pointer indices are ignored.
  if (i < 0) return;
  growPointerArrays(i);
  const auto [note, factor] = noteAt(p);
  const int oldHover = hoverNotes[i];
  const int oldDown = downNotes[i];
  // With position velocity, a press halfway down a key at velocity 0.8 gives 0.4.
  const float v = velocityFromPosition ? factor * velocity : velocity;

  // Hover changes in both the shared key bits and the pointer's slot, and both the old and new
  // keys are repainted.
  if (oldHover != note) {
    if (oldHover >= 0) hoverKeys.clearBit(oldHover);
    if (note >= 0) hoverKeys.setBit(note);
    hoverNotes.set(i, note);
    repaintKey(oldHover);
    repaintKey(note);
  }
  // The slot is cleared before the search, so the note-off goes out only when no other pointer
  // still holds the note. Two pointers on one key stop it once, at the last release.
  auto release = [&] {
    downNotes.set(i, -1);
    if (!downNotes.contains(oldDown)) keyboardState.noteOff(midiChannel, oldDown, v);
  };
  // Sliding onto another key releases the old one first. A key already held by another pointer is
  // not started again, and this pointer's slot then stays empty.
  if (isDown && note != oldDown) {
    if (oldDown >= 0) release();
    if (note >= 0 && !downNotes.contains(note)) {
      // A press at the very top edge still sounds: the softest note, never a
      // note-on of velocity 0, which would light the key and play nothing.
      keyboardState.noteOn(midiChannel, note, juce::jmax(v, 1.0f / 127.0f));
      downNotes.set(i, note);
    }
  } else if (!isDown && oldDown >= 0) {
    release();
  }
}

void CustomJuceMidiKeyboard::queueMidi(juce::uint8 b0, juce::uint8 b1) {
  // The timestamp is the high-resolution millisecond counter, converted to seconds.
  juce::MidiMessage m(b0, b1, juce::Time::getMillisecondCounterHiRes() * 0.001);
  processor.queueKeyboardMidi(m);
}

void CustomJuceMidiKeyboard::queueMidi(juce::uint8 b0, juce::uint8 b1, juce::uint8 b2) {
  juce::MidiMessage m(b0, b1, b2, juce::Time::getMillisecondCounterHiRes() * 0.001);
  processor.queueKeyboardMidi(m);
}

void CustomJuceMidiKeyboard::queueCC74(juce::Point<float> p, int channel) {
  const float h = static_cast<float>(getHeight());
  // y is inverted, so the top edge sends 127 and the bottom 0; 25 px down a 100 px keyboard the
  // value is 95.
  const float y = h > 0.0f ? juce::jlimit(0.0f, 1.0f, p.y / h) : 0.0f;
  const int value = juce::jlimit(0, 127, static_cast<int>((1.0f - y) * 127.0f));
  // Controller 0x4A is CC74, sent on the 1-based channel.
  queueMidi(static_cast<juce::uint8>(0xB0 + channel - 1), 0x4A, static_cast<juce::uint8>(value));
}

void CustomJuceMidiKeyboard::pointerDown(juce::Point<float> p, int i) {
  const int note = noteAt(p).first;
  if (note < 0 || !mouseDownOnKey(note, i)) return;
  if (!isMpeMode()) {
    updateNoteUnderMouse(p, true, i);
    return;
  }
  // Before the note starts, the touch gets its own channel and queues a centred pitch bend (8192),
  // pressure 64 and a CC74 for its height, so the note begins from neutral expression.
  const int c = touchChannel(i);
  const float k = mpeKeyWidth();
  touchNotes[i] = note;
  // The key centre is the reference point for later pitch bend.
  touchKeyCentres[i] = static_cast<float>(getScrollButtonWidth()) +
                       static_cast<float>(note - getLowestVisibleKey()) * k + k / 2.0f;
  const auto ch = static_cast<juce::uint8>(c - 1);
  queueMidi(static_cast<juce::uint8>(0xE0 + ch), 0x00, 0x40);
  queueMidi(static_cast<juce::uint8>(0xD0 + ch), 0x40);
  queueCC74(p, c);
  // updateNoteUnderMouse plays on midiChannel, so that is set to the touch's channel first.
  midiChannel = c;
  updateNoteUnderMouse(p, true, i);
  touchPositions[i] = p;
  repaint();
}

void CustomJuceMidiKeyboard::pointerDrag(juce::Point<float> p, int i) {
  if (!isMpeMode()) {
    const int note = noteAt(p).first;
    if (note < 0 || !mouseDraggedToKey(note, i)) return;
    updateNoteUnderMouse(p, true, i);
    return;
  }
  // Only touches that began on a key are bent; the note itself never changes during a drag.
  const auto touch = touchNotes.find(i);
  if (touch == touchNotes.end() || touch->second < 0) return;
  const int c = touchChannel(i);
  float d = 0.0f;
  if (const auto centre = touchKeyCentres.find(i); centre != touchKeyCentres.end()) {
    const float k = mpeKeyWidth();
    const float m = static_cast<float>(getScrollButtonWidth());
    const float lowest = static_cast<float>(getLowestVisibleKey());
    const auto lo = static_cast<float>(getRangeStart()), hi = static_cast<float>(getRangeEnd());
    // Both positions convert to fractional key numbers clamped to the range, so d is the slide in
    // semitones.
    auto keys = [&](float u) { return juce::jlimit(lo, hi, lowest + (u - m) / k - 0.5f); };
    d = keys(p.x) - keys(centre->second);
  }
  // d = 12 gives 10240, sent as LSB 0 and MSB 80; the value is clamped to the 14-bit range.
  const int bend = juce::jlimit(0, 16383, static_cast<int>(8192.0f + d / kBendRange * 8192.0f));
  const auto ch = static_cast<juce::uint8>(c - 1);
  queueMidi(static_cast<juce::uint8>(0xE0 + ch), static_cast<juce::uint8>(bend & 0x7F),
            static_cast<juce::uint8>(bend >> 7));
  queueCC74(p, c);
  queueMidi(static_cast<juce::uint8>(0xD0 + ch), 0x40);
  touchPositions[i] = p;
  const auto now = juce::Time::getMillisecondCounter();
  // Repaints while dragging are limited to one per 50 ms.
  if (now - lastDragRepaintMs >= 50u) {
    lastDragRepaintMs = now;
    repaint();
  }
}

void CustomJuceMidiKeyboard::pointerUp(juce::Point<float> p, int i) {
  if (isMpeMode()) {
    touchPositions.erase(i);
    repaint();
    // The note-off must go on the channel this touch started on, so midiChannel is restored before
    // the release and the touch records are erased afterwards.
    midiChannel = touchChannel(i);
    updateNoteUnderMouse(p, false, i);
    touchNotes.erase(i);
    touchKeyCentres.erase(i);
  } else {
    updateNoteUnderMouse(p, false, i);
  }
  const int note = noteAt(p).first;
  if (note >= 0) mouseUpOnKey(note, i);
}

void CustomJuceMidiKeyboard::resetAnyKeysInUse() {
  JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
  if (!computerKeysDown.isZero()) {
    // Computer-key notes stop on the channel each one started on.
    for (int note = 127; note >= 0; --note)
      if (computerKeysDown[note]) keyboardState.noteOff(computerKeyChannels[static_cast<size_t>(note)], note, 0.0f);
    computerKeysDown.clear();
  }
  const bool mpe = isMpeMode();
  // Pointer notes stop on channel i + 1 in MPE mode, capped at 16, and on midiChannel otherwise;
  // hover is cleared as well.
  for (int i = downNotes.size(); --i >= 0;) {
    const int note = downNotes[i];
    // The entry stays: a pointer still down does not start its note again.
    if (note >= 0) keyboardState.noteOff(mpe ? juce::jmin(i + 1, 16) : midiChannel, note, 0.0f);
    if (i < hoverNotes.size() && hoverNotes[i] >= 0) {
      hoverKeys.clearBit(hoverNotes[i]);
      hoverNotes.set(i, -1);
    }
  }
  if (mpe) {
    touchNotes.clear();
    touchKeyCentres.clear();
  }
}

// ---------------------------------------------------------------------------
// Computer keys

void CustomJuceMidiKeyboard::setKeyPressForNote(const juce::KeyPress& key, int offset) {
  // Any earlier key for this offset is removed, walking backwards so no entry is skipped after a
  // removal; the two arrays stay parallel by index.
  for (int i = computerKeyOffsets.size(); --i >= 0;)
    if (computerKeyOffsets[i] == offset) {
      computerKeyOffsets.remove(i);
      computerKeys.remove(i);
    }
  computerKeys.add(key);
  computerKeyOffsets.add(offset);
}

// Mapped keys are consumed here; their notes start and stop in keyStateChanged.
bool CustomJuceMidiKeyboard::keyPressed(const juce::KeyPress& key) { return computerKeys.contains(key); }

bool CustomJuceMidiKeyboard::keyStateChanged(bool) {
  bool changed = false;
  const auto modifierFlags = juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier |
                     juce::ModifierKeys::altModifier | juce::ModifierKeys::commandModifier;
  // modifiersNow and keyIsDown, when set, replace the realtime queries.
  const auto held = modifiersNow ? modifiersNow() : juce::ModifierKeys::getCurrentModifiersRealtime();
  const int mods = held.getRawFlags() & modifierFlags;
  for (int i = computerKeys.size(); --i >= 0;) {
    const auto& key = computerKeys.getReference(i);
    // With octave 5, the 'd' key (offset 4) plays note 64; notes outside 0..127 are skipped.
    const int note = 12 * computerKeyOctave + computerKeyOffsets[i];
    if (note < 0 || note > 127) continue;
    // A key counts as down only when exactly its own modifiers, among shift, ctrl, alt and
    // command, are held.
    const bool down = (keyIsDown ? keyIsDown(key.getKeyCode()) : juce::KeyPress::isKeyCurrentlyDown(key.getKeyCode())) &&
                      mods == (key.getModifiers().getRawFlags() & modifierFlags);
    if (down && !computerKeysDown[note]) {
      computerKeysDown.setBit(note);
      // The channel is recorded so the note-off goes where the note-on went, even if midiChannel
      // changes in between.
      computerKeyChannels[static_cast<size_t>(note)] = midiChannel;
      keyboardState.noteOn(midiChannel, note, velocity);
      changed = true;
    } else if (!down && computerKeysDown[note]) {
      computerKeysDown.clearBit(note);
      keyboardState.noteOff(computerKeyChannels[static_cast<size_t>(note)], note, 0.0f);
      changed = true;
    }
  }
  return changed;
}

// Losing focus stops every held note, since key releases would no longer arrive.
void CustomJuceMidiKeyboard::focusLost(FocusChangeType) { resetAnyKeysInUse(); }

// ---------------------------------------------------------------------------
// Notes and the timer

void CustomJuceMidiKeyboard::markDrawn(int note, bool down) noexcept {
  // Two 64-bit words cover notes 0 to 127, and the bits are read only for drawing.
  if (note < 0 || note > 127) return;
  const auto bit = uint64_t{1} << (note & 63);
  auto& word = notesDrawnDown[static_cast<size_t>(note >> 6)];
  if (down)
    word.fetch_or(bit, std::memory_order_relaxed);
  else
    word.fetch_and(~bit, std::memory_order_relaxed);
}

// Both run on whichever thread starts or stops the note, the audio thread
// for the host's notes: a bit and a flag, nothing posted, nothing allocated.
// The timer repaints.
void CustomJuceMidiKeyboard::handleNoteOn(juce::MidiKeyboardState*, int, int note, float) {
  repaintPending.store(true);
  // The bit shows until the next timer tick, which replaces every bit with the processor's held
  // notes.
  markDrawn(note, true);
}

void CustomJuceMidiKeyboard::handleNoteOff(juce::MidiKeyboardState*, int, int note, float) {
  repaintPending.store(true);
  markDrawn(note, false);
}

void CustomJuceMidiKeyboard::timerCallback() {
  // The drawn-down bits are rebuilt from the processor's held-note slots, replacing whatever the
  // listeners set.
  const uint64_t before[2] = {notesDrawnDown[0].load(), notesDrawnDown[1].load()};
  uint64_t held[2] = {0, 0};
  for (const auto& slot : processor.getKeyboardDisplay().heldNotes) {
    const int note = slot.load(std::memory_order_relaxed);
    if (note >= 0 && note < 128) held[note >> 6] |= uint64_t{1} << (note & 63);
  }
  notesDrawnDown[0].store(held[0]);
  notesDrawnDown[1].store(held[1]);
  // exchange clears the flag as it reads it. A repaint follows a listener call or any change in
  // the held set.
  const bool changed = repaintPending.exchange(false) || held[0] != before[0] || held[1] != before[1];
  if (changed) repaint();
  updateCircles();
  // Activity is reported while anything changed, a note is held or a touch is down.
  tickFoundWork(changed || held[0] != 0 || held[1] != 0 || !touchPositions.empty());
}

void CustomJuceMidiKeyboard::updateCircles() {
  struct Target {
    float x, y, radius;
  };
  std::array<Target, kNumCircles> targets{};
  size_t count = 0;
  if (isMpeMode()) {
    // Live touches come first at full radius, and the list stops at kNumCircles.
    for (const auto& [pointer, position] : touchPositions) {
      if (count == targets.size()) break;
      targets[count++] = {position.x, position.y, kTouchRadius};
    }
    // Notes played by pointers here are skipped so they get no second ring.
    std::bitset<128> played;
    for (const auto& [pointer, note] : touchNotes)
      if (note >= 0 && note < 128) played.set(static_cast<size_t>(note));
    for (const int note : downNotes)
      if (note >= 0 && note < 128) played.set(static_cast<size_t>(note));
    const int lo = getRangeStart(), hi = getRangeEnd();
    const float k = mpeKeyWidth();
    const float m = static_cast<float>(getScrollButtonWidth());
    const float lowest = static_cast<float>(getLowestVisibleKey());
    const float h = static_cast<float>(getHeight());
    const auto& display = processor.getKeyboardDisplay();
    for (int n = lo; count < targets.size() && n <= hi; ++n) {
      if (n > 127 || played[static_cast<size_t>(n)] || !keyboardState.isNoteOnForChannels(shownChannelMask, n)) continue;
      const int c = display.noteChannels[static_cast<size_t>(n)].load(std::memory_order_relaxed);
      float x, y, pressure;
      if (c >= 1 && c <= 16) {
        const auto ci = static_cast<size_t>(c - 1);
        const float bend = display.pitchBend[ci].load(std::memory_order_relaxed);
        // x follows the channel's bend scaled by the 48-semitone range. y puts timbre 1 at the
        // top, 0 in the middle and -1 at the bottom. Pressure -1 gives 0.45 of the full radius, 0
        // gives 0.75, and 1 is capped at full.
        x = m + (static_cast<float>(n) + kBendRange * bend - lowest + 0.5f) * k;
        y = (1.0f - display.timbre[ci].load(std::memory_order_relaxed)) / 2.0f * h;
        pressure = (display.pressure[ci].load(std::memory_order_relaxed) + 1.0f) / 2.0f;
      } else {
        // Without a known channel, the ring sits at the key centre at three-quarter radius.
        const auto centre = getRectangleForKey(n).getCentre();
        x = centre.x;
        y = centre.y;
        pressure = 0.5f;
      }
      targets[count++] = {x, y, juce::jmin(1.0f, 0.45f + 0.6f * pressure) * kTouchRadius};
    }
  }
  for (size_t i = 0; i < touchCircles.size(); ++i) {
    CircleState next;
    if (i < count) next = {targets[i].x, targets[i].y, targets[i].radius, true};
    auto& state = circleStates[i];
    // Rings whose state is unchanged are left alone, and rings beyond count take the default
    // state.
    if (next == state) continue;
    const bool visibilityChanged = next.visible != state.visible;
    state = next;
    auto& ring = *touchCircles[i];
    // Visibility is toggled only when it changes, and bounds are set only for visible rings.
    if (visibilityChanged) ring.setVisible(next.visible);
    if (next.visible)
      ring.setBounds(juce::roundToInt(next.x - next.radius), juce::roundToInt(next.y - next.radius),
                     juce::roundToInt(2.0f * next.radius), juce::roundToInt(2.0f * next.radius));
    ring.repaint();
  }
}
