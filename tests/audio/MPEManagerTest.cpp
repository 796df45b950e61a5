// MPE expression on its own: the value conversions, the routing grid, the
// glide between notes and the reset.

#include <gtest/gtest.h>

#include "audio/MPEManager.h"

namespace {

using namespace tevra::mpe;

constexpr double kRate = 48000.0;

// Indexes the fields by Destination, which assumes the enum lists the destinations in this order.
float destination(const MPEDestinations& d, Destination which) {
  const float values[kNumDestinations] = {d.frequency, d.harmonics, d.timbre, d.morph,
                                          d.filter,    d.lfo1Speed, d.engine, d.gain};
  return values[which];
}

// Sends one source's raw MIDI value on a channel.
void send(MPEManager& m, Source source, int channel, int value) {
  // Any source other than PitchBend and Pressure is sent as timbre.
  if (source == PitchBend)
    m.setMPEPitchBend(channel, value);
  else if (source == Pressure)
    m.setMPEPressure(channel, value);
  else
    m.setMPETimbre(channel, value);
}

TEST(MPEManager, MidiValuesBecomeSourceValues) {
  struct Case {
    Source source;
    int value;
    float expected;
  };
  // Timbre and pitch bend scale as 2v / max - 1: timbre 64 gives 128 / 127 - 1 = 0.00787, and bend
  // 8192 gives 16384 / 16383 - 1 = 0.000061. Pressure instead maps both 63 and 64 to exactly 0,
  // while 96 gives 0.5118.
  const Case cases[] = {
      {Pressure, 0, -1.0f},   {Pressure, 63, 0.0f},       {Pressure, 64, 0.0f},     {Pressure, 127, 1.0f},
      {Pressure, 96, 0.5118110f}, {Timbre, 0, -1.0f},     {Timbre, 127, 1.0f},      {Timbre, 64, 0.0078740f},
      {PitchBend, 0, -1.0f},  {PitchBend, 8192, 0.000061f}, {PitchBend, 16383, 1.0f},
  };
  for (const auto& c : cases) {
    MPEManager m;
    m.prepare(kRate);
    // A note is started on the channel before the value is sent.
    m.startMPENote(7);
    send(m, c.source, 7, c.value);
    EXPECT_NEAR(m.sourceValue(7, c.source), c.expected, 1e-6f) << "source " << c.source << " value " << c.value;
  }
}

// Every one of the 24 depths routes its source to its destination on the
// channel that sent it, and nowhere else.
TEST(MPEManager, EachDepthRoutesItsSourceToItsDestinationOnItsChannel) {
  for (int s = 0; s < kNumSources; ++s) {
    for (int d = 0; d < kNumDestinations; ++d) {
      const auto source = static_cast<Source>(s);
      const auto dest = static_cast<Destination>(d);
      MPEManager m;
      m.prepare(kRate);
      // Frequency gets depth 24 and every other destination 0.6. The source is sent at full +1, so
      // the routed output equals the depth exactly.
      const float depth = dest == Frequency ? 24.0f : 0.6f;
      m.setDepth(dest, source, depth);
      m.startMPENote(3);
      // Channel 9 holds a note but receives nothing, so any leak from channel 3 would show on it.
      m.startMPENote(9);
      send(m, source, 3, source == PitchBend ? 16383 : 127);  // +1
      m.process();
      for (int e = 0; e < kNumDestinations; ++e) {
        const float expected = e == d ? depth : 0.0f;
        EXPECT_FLOAT_EQ(destination(m.outputsFor(3), static_cast<Destination>(e)), expected)
            << "source " << s << " depth to " << d << ", destination " << e;
        EXPECT_EQ(destination(m.outputsFor(9), static_cast<Destination>(e)), 0.0f)
            << "channel 9 must not hear channel 3, source " << s << " destination " << e;
      }
    }
  }
}

TEST(MPEManager, FirstValueAfterANoteJumpsLaterValuesGlide) {
  MPEManager m;
  m.prepare(kRate);
  m.setDepth(TimbreDestination, Pressure, 1.0f);
  m.startMPENote(2);
  m.setMPEPressure(2, 127);
  m.process();
  // The first value after startMPENote lands in a single process call, with no glide.
  EXPECT_FLOAT_EQ(m.outputsFor(2).timbre, 1.0f);
  // 0.2 s to -1: 800 internal blocks at 48 kHz, halfway after 400.
  m.setMPEPressure(2, 0);
  for (int b = 0; b < 400; ++b) m.process();
  EXPECT_NEAR(m.outputsFor(2).timbre, 0.0f, 1e-4f);
  for (int b = 0; b < 400; ++b) m.process();
  EXPECT_FLOAT_EQ(m.outputsFor(2).timbre, -1.0f);
  // A new note on the channel starts unbent.
  m.setDepth(Frequency, PitchBend, 48.0f);
  m.setMPEPitchBend(2, 16383);
  for (int b = 0; b < 800; ++b) m.process();
  EXPECT_FLOAT_EQ(m.outputsFor(2).frequency, 48.0f);
  // Restarting the note resets the bend to 0 on the next process call, even though the bend was
  // left at its maximum.
  m.startMPENote(2);
  m.process();
  EXPECT_FLOAT_EQ(m.outputsFor(2).frequency, 0.0f);
}

TEST(MPEManager, EngineOffsetIsExactlyZeroWithoutDepthAndClamped) {
  MPEManager m;
  m.prepare(kRate);
  m.startMPENote(1);
  m.setMPEPressure(1, 127);
  m.setMPETimbre(1, 127);
  m.process();
  // EXPECT_EQ, not a tolerance: with no depth set, the engine offset is exactly 0 despite full
  // pressure and timbre.
  EXPECT_EQ(m.outputsFor(1).engine, 0.0f);
  m.setDepth(Engine, Pressure, 0.8f);
  m.setDepth(Engine, Timbre, 0.7f);
  m.process();
  // Depths of 0.8 and 0.7 at full input sum to 1.5, which is clamped to 1.
  EXPECT_EQ(m.outputsFor(1).engine, 1.0f);
}

TEST(MPEManager, ResetBringsEveryDestinationBackWithinOneBlock) {
  MPEManager m;
  m.prepare(kRate);
  m.setDepth(Gain, Pressure, 1.0f);
  m.setDepth(Morph, Timbre, 1.0f);
  for (int c = 1; c <= 16; ++c) {
    m.startMPENote(c);
    m.setMPEPressure(c, 127);
    m.setMPETimbre(c, 0);
  }
  m.process();
  EXPECT_EQ(m.outputsFor(16).gain, 1.0f);
  m.requestReset();
  // One process call after requestReset brings all 16 channels back to 0, from full gain and from
  // full negative timbre alike.
  m.process();
  for (int c = 1; c <= 16; ++c) {
    EXPECT_EQ(m.outputsFor(c).gain, 0.0f) << c;
    EXPECT_EQ(m.outputsFor(c).morph, 0.0f) << c;
  }
}

TEST(MPEManager, ChannelsOutsideOneToSixteenChangeNothing) {
  MPEManager m;
  m.prepare(kRate);
  m.setDepth(Harmonics, Pressure, 1.0f);
  // Notes and pressure on channels outside 1..16 are dropped, so no channel's harmonics move.
  for (int c : {0, 17, -1, 1000}) {
    m.startMPENote(c);
    m.setMPEPressure(c, 127);
  }
  m.process();
  for (int c = 1; c <= 16; ++c) EXPECT_EQ(m.outputsFor(c).harmonics, 0.0f) << c;
  // Channel 0 and -1 read channel 1.
  m.startMPENote(1);
  m.setMPEPressure(1, 127);
  m.process();
  // outputsFor(0) and outputsFor(-1) return the very object of channel 1, as the matching
  // addresses show.
  EXPECT_EQ(&m.outputsFor(0), &m.outputsFor(1));
  EXPECT_EQ(&m.outputsFor(-1), &m.outputsFor(1));
  EXPECT_EQ(m.outputsFor(0).harmonics, 1.0f);
}

}  // namespace
