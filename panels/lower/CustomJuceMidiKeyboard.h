#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include "editor/HelpText.h"
#include "editor/ShownTimer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class PluginProcessor;

// A translucent ring over the MPE keyboard: a touch or a held MPE note. Its
// owner sets its bounds; presses go through it to the keys.
class MPECircleComponent : public juce::Component {
 public:
  MPECircleComponent();
  ~MPECircleComponent() override = default;
  void paint(juce::Graphics&) override;

  juce::Colour circleColour;
};

// The playable keyboard at the bottom of the editor. Plain mode is a piano;
// MPE mode shows 24 equal bars and gives each touch its own MIDI channel with
// pitch bend, pressure and CC74 through the processor's MIDI collector.
//
// The class is final and registers itself with the keyboard state only in
// its own constructor body, removing itself first thing in its destructor:
// the state calls its listeners on the audio thread, which must never see a
// half-built or half-destroyed object.
//
// Pointer handling works on (position, pointer index), so several touches can
// be driven without a touch screen; the mouse overrides forward to it.
class CustomJuceMidiKeyboard final : public juce::KeyboardComponentBase,
                                     public juce::MidiKeyboardState::Listener,
                                     public ShownTimer,
                                     public HelpText {
 public:
  juce::String helpTextAt(juce::Point<int> position) const override;
  enum ColourIds {
    whiteKeyColourId = 0x1005000,
    blackKeyColourId = 0x1005001,
    keyLineColourId = 0x1005002,
    hoverOverlayColourId = 0x1005003,
    downOverlayColourId = 0x1005004,
    labelColourId = 0x1005005,
    keyShadowColourId = 0x1005006,
  };
  static constexpr int kNumCircles = 8;
  static constexpr float kTouchRadius = 38.0f;

  CustomJuceMidiKeyboard(juce::MidiKeyboardState& state, PluginProcessor& processor);
  ~CustomJuceMidiKeyboard() override;

  // ---- pointers ----
  void mouseMove(const juce::MouseEvent&) override;
  void mouseEnter(const juce::MouseEvent&) override;
  void mouseExit(const juce::MouseEvent&) override;
  void mouseDown(const juce::MouseEvent&) override;
  void mouseDrag(const juce::MouseEvent&) override;
  void mouseUp(const juce::MouseEvent&) override;
  void pointerDown(juce::Point<float> position, int pointer);
  void pointerDrag(juce::Point<float> position, int pointer);
  void pointerUp(juce::Point<float> position, int pointer);
  void updateNoteUnderMouse(juce::Point<float> position, bool isDown, int pointer);
  // Releases every note the keyboard holds and forgets the touches' notes.
  // Message thread.
  void resetAnyKeysInUse();

  // ---- drawing ----
  void paint(juce::Graphics&) override;
  void resized() override;
  void colourChanged() override;
  void drawKeyboardBackground(juce::Graphics&, juce::Rectangle<float> area) override;
  void drawWhiteKey(int note, juce::Graphics&, juce::Rectangle<float> area) override;
  void drawBlackKey(int note, juce::Graphics&, juce::Rectangle<float> area) override;
  void drawWhiteNote(int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                     juce::Colour lineColour, juce::Colour textColour);
  void drawBlackNote(int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                     juce::Colour noteFillColour);
  bool mouseDownOnKey(int note, int pointer);
  bool mouseDraggedToKey(int note, int pointer);
  void mouseUpOnKey(int note, int pointer);
  juce::String getWhiteNoteText(int note) const;
  void refreshCachedWhiteKeyFont();
  void repaintKey(int note);

  // ---- computer keys ----
  bool keyPressed(const juce::KeyPress&) override;
  bool keyStateChanged(bool isKeyDown) override;
  void focusLost(FocusChangeType) override;
  void setKeyPressForNote(const juce::KeyPress& key, int offset);

  // ---- notes from the keyboard state (any thread, the audio thread too) ----
  void handleNoteOn(juce::MidiKeyboardState*, int channel, int note, float velocity) override;
  void handleNoteOff(juce::MidiKeyboardState*, int channel, int note, float velocity) override;
  void timerCallback() override;

  // ---- modes and geometry ----
  void setMpeMode(bool on);
  bool isMpeMode() const noexcept { return mpeMode.load(); }
  // The key width, changed only when it differs noticeably.
  void applyKeyWidth(float width);
  float mpeKeyWidth() const;
  juce::Rectangle<float> mpeKeyRect(int note) const;
  juce::Rectangle<float> keyRect(int note) const;
  // Note and velocity factor at a point, or -1 and 0.
  std::pair<int, float> noteAt(juce::Point<float> position);
  static int touchChannel(int pointer) noexcept { return pointer < 0 ? 1 : 1 + juce::jmin(pointer, 15); }
  bool isDrawnDown(int note) const noexcept;

  // ---- members ----
  juce::MidiKeyboardState& keyboardState;
  int midiChannel = 1;
  int shownChannelMask = 0xFFFF;
  int computerKeyOctave = 6;
  float velocity = 1.0f;
  bool velocityFromPosition = true;
  juce::Array<int> hoverNotes, downNotes;
  juce::BigInteger hoverKeys;
  juce::Array<juce::KeyPress> computerKeys;
  juce::Array<int> computerKeyOffsets;
  juce::BigInteger computerKeysDown;
  // The channel each computer-key note started on: an MPE touch moves
  // midiChannel while a key is held, and the note must stop where it began.
  std::array<int, 128> computerKeyChannels{};
  // Two words of 64 notes: set by the note callbacks on any thread, rebuilt
  // from the render's note memory by the timer.
  std::array<std::atomic<uint64_t>, 2> notesDrawnDown{};
  PluginProcessor& processor;
  std::atomic<bool> repaintPending{false};
  juce::Typeface::Ptr labelTypeface;
  std::map<int, int> touchNotes;
  std::map<int, float> touchKeyCentres;
  std::map<int, juce::Point<float>> touchPositions;
  std::array<std::unique_ptr<MPECircleComponent>, kNumCircles> touchCircles;
  struct CircleState {
    float x = 0.0f, y = 0.0f, radius = -1.0f;
    bool visible = false;
    bool operator==(const CircleState& o) const {
      return x == o.x && y == o.y && radius == o.radius && visible == o.visible;
    }
  };
  std::array<CircleState, kNumCircles> circleStates{};
  juce::uint32 lastDragRepaintMs = 0;
  juce::Font whiteKeyFont;
  float whiteKeyFontHeight = -1.0f;
  std::atomic<bool> mpeMode{false};
  float savedKeyWidth = 0.0f;
  // Which key codes and modifiers are held: the system's answer unless a
  // test sets them.
  std::function<bool(int keyCode)> keyIsDown;
  std::function<juce::ModifierKeys()> modifiersNow;

 private:
  void queueMidi(juce::uint8 b0, juce::uint8 b1);
  void queueMidi(juce::uint8 b0, juce::uint8 b1, juce::uint8 b2);
  void queueCC74(juce::Point<float> position, int channel);
  void growPointerArrays(int pointer);
  void updateCircles();
  void markDrawn(int note, bool down) noexcept;
};
