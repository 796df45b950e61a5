// Drives one PluginProcessor from the threads a host and the editor use, at
// once, for a bounded time; built with ThreadSanitizer it reports every data
// race between them. Only the juce::AudioProcessor interface is used, so the
// test follows the processor as it grows.
//
//   audio thread    processBlock (under the callback lock, as plug-in wrappers
//                   call it) with notes, pitch bend, mod wheel, pressure, CC74
//                   and program changes, parameter changes delivered inside
//                   process, and a playing transport for lane playback (which
//                   sets the "Aut-" twins and the phase feedback there)
//   host thread     parameter automation: setValue + listeners, as the VST3
//                   and AudioUnit wrappers deliver it
//   editor thread   parameter gestures: begin, setValueNotifyingHost, end
//   message thread  (main) state save and restore, program queries and
//                   changes, parameter read-outs, posted messages run, lanes
//                   recorded, and the editor opened and closed: in a real
//                   window when there is a display (scripts/tsan.sh runs it
//                   under Xvfb), closed with its help box, engine menu, a
//                   message box or a file chooser open in turn
//                   (QUORVEX_STRESS_EDITOR=0 leaves it closed)
//
// At the end the message queue must drain: nothing keeps posting. A run
// that has not ended two minutes after its stress time is a hang: it is
// reported with what the message thread was doing, and fails.
//
//   processor_stress [seconds]     (default 10; QUORVEX_STRESS_SECONDS too)

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "MessagePump.h"
#include "PlayingTransport.h"
#include "TwoLaneFixture.h"
#include "editor/AutomationComponent.h"
#include "editor/PluginEditor.h"
#include "editor/SegmentsSlider.h"
#include "editor/VeskoAlert.h"
#include "editor/VeskoButton.h"
#include "panels/lower/HeaderComponent.h"
#include "panels/synth/SynthComponent.h"
#include "processor/PluginProcessor.h"

namespace {

using Clock = std::chrono::steady_clock;
using Transport = quorvextest::PlayingTransport;

constexpr double kSampleRate = 48000.0;
constexpr int kMaxBlock = 256;

struct Counters {
  std::atomic<long> blocks{0};
  std::atomic<long> nonFinite{0};
  std::atomic<long> hostChanges{0};
  std::atomic<long> editorChanges{0};
  long saves = 0;
  long restores = 0;
  long programQueries = 0;
  long editorOpenings = 0;
  long editorsShown = 0;
  long overlaysOpen = 0;
  long recordings = 0;
};

// Message boxes and file choosers answered a round after they opened, when
// their editor may be gone: what they call back must find nothing.
struct LateAnswers : VeskoAlert::Presenter, FileChooserSeam::Presenter {
  std::vector<VeskoAlert::Request> boxes;
  std::vector<FileChooserSeam::Request> choosers;
  LateAnswers() {
    VeskoAlert::setPresenter(this);
    FileChooserSeam::setPresenter(this);
  }
  ~LateAnswers() override {
    answerAll();
    VeskoAlert::setPresenter(nullptr);
    FileChooserSeam::setPresenter(nullptr);
  }
  void show(VeskoAlert::Request request) override { boxes.push_back(std::move(request)); }
  std::unique_ptr<juce::FileChooser> open(FileChooserSeam::Request request) override {
    choosers.push_back(std::move(request));
    return nullptr;
  }
  void answerAll() {
    auto pendingBoxes = std::move(boxes);
    auto pendingChoosers = std::move(choosers);
    boxes.clear();
    choosers.clear();
    for (auto& box : pendingBoxes)
      if (box.onResult) box.onResult(1);
    for (auto& chooser : pendingChoosers)
      if (chooser.onChosen) chooser.onChosen(juce::File());
  }
};

bool haveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != 0;
}

// Two recorded lanes at full depth, played back while the transport runs.
void loadLanes(PluginProcessor& p) {
  quorvextest::loadTwoLanes(p, 256);
  for (const char* id : {"Keyb ModWheel", "Global Autom Active"})
    if (auto* parameter = p.getValueTreeState().getParameter(id)) parameter->setValueNotifyingHost(1.0f);
}

using quorvextest::drainMessages;

// What the message thread is doing, for the hang report.
std::atomic<const char*> phase{"starting"};
// The longest single turn of the message loop, in ms. On Linux one turn runs
// the queue until it is empty, so a queue that keeps filling shows here.
std::atomic<double> longestTurnMs{0.0};
// When the turn under way began (steady-clock ticks), 0 between turns.
std::atomic<Clock::rep> turnStarted{0};

// The storm pauses while set: see Watchdog.
std::atomic<bool> calm{false};
std::atomic<long> calmings{0};

// The storm's threads yield to the message thread, as a host's background
// threads do to its UI; ThreadSanitizer slows the editor's paints that much.
void yieldToMessageThread() { (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10); }

void waitWhileCalm(const std::atomic<bool>& stop) {
  while (calm.load(std::memory_order_relaxed) && !stop.load(std::memory_order_relaxed))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Runs posted messages for at most `ms`: with the editor in a real window and
// two threads changing parameters, the queue is seldom empty for long.
void pumpMessages(int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  phase = "running posted messages";
  for (auto turn = Clock::now(); turn < end; turn = Clock::now()) {
    turnStarted = turn.time_since_epoch().count();
    const bool ran = juce::dispatchNextMessageOnSystemQueue(true);
    turnStarted = 0;
    calm = false;
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - turn).count();
    if (took > longestTurnMs.load()) longestTurnMs = took;
    if (!ran) break;
  }
}

// Ends a run that hangs with a clear message instead of eating CI's time.
// On Linux a turn of the message loop runs the queue until it is empty, and
// JUCE's timer thread posts again whenever its timers are due, or when one
// round of them outlasts 300 ms. Under ThreadSanitizer the storm keeps the
// editor's paints that slow and the turn may never end: a turn longer than
// two seconds calms the storm until it ends, and the run counts it.
class Watchdog {
 public:
  explicit Watchdog(double limitSeconds)
      : thread([this, limitSeconds] {
          const auto giveUp = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(limitSeconds));
          std::unique_lock<std::mutex> lock(mutex);
          while (!done.wait_for(lock, std::chrono::milliseconds(100), [this] { return finished; })) {
            const auto now = Clock::now();
            const auto started = turnStarted.load();
            const auto turn = now - Clock::time_point(Clock::duration(started));
            if (started != 0 && !calm.load() && turn > std::chrono::seconds(2)) {
              calm = true;
              ++calmings;
            }
            if (now < giveUp) continue;
            std::fprintf(stderr,
                         "processor_stress: HUNG: not finished %.0f s after starting; the message thread is %s "
                         "(longest turn of the message loop so far %.0f ms)\n",
                         limitSeconds, phase.load(), longestTurnMs.load());
            std::fflush(stderr);
            std::_Exit(3);
          }
        }) {}
  ~Watchdog() {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      finished = true;
    }
    done.notify_all();
    thread.join();
  }

 private:
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::thread thread;
};

void audioThread(PluginProcessor& p, Transport& transport, const std::atomic<bool>& stop, Counters& counters) {
  juce::AudioBuffer<float> buffer(p.getTotalNumOutputChannels(), kMaxBlock);
  juce::MidiBuffer midi;
  yieldToMessageThread();
  std::minstd_rand random(1);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const auto& parameters = p.getParameters();
  int heldNote = -1;
  for (long block = 0; !stop.load(std::memory_order_relaxed); ++block) {
    // Hosts shorten blocks at loop points and automation breakpoints.
    const int length = block % 7 == 3 ? 100 : kMaxBlock;
    buffer.setSize(buffer.getNumChannels(), length, false, false, true);
    buffer.clear();
    midi.clear();
    const int channel = 1 + static_cast<int>(random() % 4);
    if (block % 4 == 0) {
      if (heldNote >= 0) midi.addEvent(juce::MidiMessage::noteOff(1, heldNote), 0);
      heldNote = 36 + static_cast<int>(random() % 48);
      midi.addEvent(juce::MidiMessage::noteOn(1, heldNote, static_cast<juce::uint8>(1 + random() % 127)), 5);
      midi.addEvent(juce::MidiMessage::noteOn(channel, heldNote + 7, static_cast<juce::uint8>(90)), 9);
    }
    if (block % 4 == 2) midi.addEvent(juce::MidiMessage::noteOff(channel, heldNote + 7), 11);
    midi.addEvent(juce::MidiMessage::pitchWheel(channel, static_cast<int>(random() % 16384)), 20);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, static_cast<int>(random() % 128)), 30);
    midi.addEvent(juce::MidiMessage::channelPressureChange(channel, static_cast<int>(random() % 128)), 40);
    midi.addEvent(juce::MidiMessage::controllerEvent(channel, 74, static_cast<int>(random() % 128)), 50);
    if (block % 97 == 0) midi.addEvent(juce::MidiMessage::programChange(1, static_cast<int>(random() % 4)), 60);
    if (block % 211 == 0) midi.addEvent(juce::MidiMessage::allNotesOff(1), 70);
    {
      const juce::ScopedLock lock(p.getCallbackLock());
      // Automation inside process, as the VST3 wrapper delivers it.
      if (block % 3 == 0 && !parameters.isEmpty() && !calm.load(std::memory_order_relaxed)) {
        auto* parameter = parameters[static_cast<int>(random() % static_cast<unsigned>(parameters.size()))];
        const float v = unit(random);
        parameter->setValue(v);
        parameter->sendValueChangedMessageToListeners(v);
      }
      p.processBlock(buffer, midi);
    }
    transport.samples.fetch_add(length, std::memory_order_relaxed);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
      for (int i = 0; i < length; ++i)
        if (!std::isfinite(buffer.getSample(c, i))) {
          counters.nonFinite.fetch_add(1);
          break;
        }
    counters.blocks.fetch_add(1, std::memory_order_relaxed);
  }
}

// Host automation: the wrappers set the value, then tell the listeners.
void hostThread(PluginProcessor& p, const std::atomic<bool>& stop, Counters& counters) {
  const auto& parameters = p.getParameters();
  if (parameters.isEmpty()) return;
  yieldToMessageThread();
  std::minstd_rand random(2);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  while (!stop.load(std::memory_order_relaxed)) {
    waitWhileCalm(stop);
    auto* parameter = parameters[static_cast<int>(random() % static_cast<unsigned>(parameters.size()))];
    const float v = value(random);
    parameter->setValue(v);
    parameter->sendValueChangedMessageToListeners(v);
    counters.hostChanges.fetch_add(1, std::memory_order_relaxed);
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

// An editor control being dragged: a gesture of a few moves on one parameter.
void editorThread(PluginProcessor& p, const std::atomic<bool>& stop, Counters& counters) {
  const auto& parameters = p.getParameters();
  if (parameters.isEmpty()) return;
  yieldToMessageThread();
  std::minstd_rand random(3);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  while (!stop.load(std::memory_order_relaxed)) {
    waitWhileCalm(stop);
    auto* parameter = parameters[static_cast<int>(random() % static_cast<unsigned>(parameters.size()))];
    parameter->beginChangeGesture();
    for (int move = 0; move < 5; ++move) {
      parameter->setValueNotifyingHost(value(random));
      counters.editorChanges.fetch_add(1, std::memory_order_relaxed);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    parameter->endChangeGesture();
  }
}

double argumentSeconds(int argc, char** argv) {
  if (argc > 1) return std::atof(argv[1]);
  if (const char* env = std::getenv("QUORVEX_STRESS_SECONDS")) return std::atof(env);
  return 10.0;
}

bool editorWanted() {
  const char* env = std::getenv("QUORVEX_STRESS_EDITOR");
  return env == nullptr || std::string(env) != "0";
}

// States made by the processor itself: the defaults and three random settings.
std::vector<juce::MemoryBlock> makeStates(PluginProcessor& p) {
  std::vector<juce::MemoryBlock> states(1);
  p.getStateInformation(states[0]);
  juce::Random random(99);
  for (int variant = 0; variant < 3; ++variant) {
    for (auto* parameter : p.getParameters())
      if (parameter->isAutomatable()) parameter->setValueNotifyingHost(random.nextFloat());
    drainMessages();
    states.emplace_back();
    p.getStateInformation(states.back());
  }
  p.setStateInformation(states[0].getData(), static_cast<int>(states[0].getSize()));
  drainMessages();
  return states;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argumentSeconds(argc, argv);
  const Watchdog watchdog(seconds + 120.0);

  // Presets and settings must never reach the real user's files.
  char home[] = "/tmp/quorvex-stress-XXXXXX";
  if (::mkdtemp(home) == nullptr) return 2;
  ::setenv("HOME", home, 1);
  ::setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);

  int result = 0;
  {
    phase = "setting up";
    juce::ScopedJuceInitialiser_GUI juceInit;
    auto processor = std::make_unique<PluginProcessor>();
    auto& p = *processor;
    p.setRateAndBufferSizeDetails(kSampleRate, kMaxBlock);
    p.prepareToPlay(kSampleRate, kMaxBlock);
    drainMessages();
    const auto states = makeStates(p);
    Transport transport(kSampleRate);
    p.setPlayHead(&transport);
    loadLanes(p);
    drainMessages();
    LateAnswers answers;
    const bool window = haveDisplay();

    Counters counters;
    std::atomic<bool> stop{false};
    std::thread audio(audioThread, std::ref(p), std::ref(transport), std::cref(stop), std::ref(counters));
    std::thread host(hostThread, std::ref(p), std::cref(stop), std::ref(counters));
    std::thread editorControls(editorThread, std::ref(p), std::cref(stop), std::ref(counters));

    const bool withEditor = editorWanted() && p.hasEditor();
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::minstd_rand random(4);
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    auto nextEditorToggle = start;
    for (long round = 0; Clock::now() < deadline; ++round) {
      pumpMessages(5);

      phase = "saving and restoring state";
      juce::MemoryBlock saved;
      p.getStateInformation(saved);
      ++counters.saves;
      if (round % 5 == 0) {
        const auto& state = round % 10 == 0 ? saved : states[static_cast<size_t>(round / 5) % states.size()];
        p.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        ++counters.restores;
      }

      // A host restoring its state on a thread of its own while the editor
      // is open: the hooks must reach the editor on the message thread only.
      if (editor != nullptr && round % 7 == 0) {
        const auto& state = states[static_cast<size_t>(round / 7) % states.size()];
        std::thread restorer([&p, &state] { p.setStateInformation(state.getData(), static_cast<int>(state.getSize())); });
        restorer.join();
        ++counters.restores;
      }

      phase = "querying programs and parameters";
      const int programs = p.getNumPrograms();
      for (int i = 0; i < programs; ++i) (void)p.getProgramName(i);
      (void)p.getCurrentProgram();
      if (round % 13 == 0 && programs > 0) p.setCurrentProgram(static_cast<int>(random() % static_cast<unsigned>(programs)));
      ++counters.programQueries;

      // What an editor's timer reads.
      for (auto* parameter : p.getParameters())
        if (random() % 8 == 0) (void)parameter->getCurrentValueAsText();

      // The recorder: a lane armed and recorded for a while, as a knob drag
      // under an armed recorder does.
      {
        static const char* const recorded[] = {"Osc Timbre", "Osc Morph", "Filter Freq"};
        const char* id = recorded[round / 4 % 3];
        auto* parameter = p.getValueTreeState().getParameter(id);
        const int lane = parameter != nullptr ? parameter->getParameterIndex() : -1;
        if (round % 4 == 0) {
          p.automationManager.recordArmed.store(true);
          p.automationManager.startLaneRecording(lane, id);
          ++counters.recordings;
        } else if (round % 4 == 2) {
          p.automationManager.stopLaneRecording(lane);
          p.automationManager.recordArmed.store(false);
        }
      }

      // Opened and closed every 300 ms or so: with a real window a round takes
      // long, and longer under ThreadSanitizer.
      if (withEditor && Clock::now() >= nextEditorToggle) {
        nextEditorToggle = Clock::now() + std::chrono::milliseconds(300);
        if (editor == nullptr) {
          phase = "opening the editor";
          editor.reset(p.createEditorIfNeeded());
          if (editor != nullptr) {
            ++counters.editorOpenings;
            if (window) {
              // The smallest size: under ThreadSanitizer a paint of the whole
              // editor at its usual size outlasts the 300 ms after which
              // JUCE's timer thread posts again, and the queue never empties.
              editor->setSize(PluginEditor::kMinWidth, PluginEditor::kMinHeight);
              editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
              editor->setVisible(true);
              if (editor->isShowing()) ++counters.editorsShown;
            }
          }
        } else {
          phase = "closing the editor with an overlay open";
          // Closed with one of its overlays open, in turn.
          if (auto* e = dynamic_cast<PluginEditor*>(editor.get())) {
            switch (counters.editorOpenings % 5) {
              case 1: e->showTooltip(e->synthPanel->attackKnob.get(), "help"); break;
              case 2:
                if (window) e->synthPanel->engineSelector->showEngineMenu();
                break;
              case 3: e->header->automationComponent->clearButton->triggerClick(); break;
              case 4: e->openDocumentPicker(e->presetList.get()); break;
              default: break;
            }
            ++counters.overlaysOpen;
            pumpMessages(30);
          }
          p.editorBeingDeleted(editor.get());
          editor.reset();
          answers.answerAll();
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    phase = "stopping the stress threads";
    stop = true;
    audio.join();
    host.join();
    editorControls.join();
    if (editor != nullptr) {
      p.editorBeingDeleted(editor.get());
      editor.reset();
    }
    answers.answerAll();
    phase = "draining the message queue at the end";
    drainMessages();
    p.setPlayHead(nullptr);
    p.releaseResources();
    // Whatever the editor and the render posted has run; nothing keeps posting.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int lingering = drainMessages();
    processor.reset();
    drainMessages();

    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf(
        "processor_stress: %.1f s, %ld blocks, %ld host and %ld editor parameter changes, "
        "%ld saves, %ld restores, %ld program query rounds, %ld lane recordings, editor opened %ld times "
        "(%s, %ld shown, %ld closed with an overlay open), %d messages at the end, "
        "longest turn of the message loop %.0f ms, storm calmed %ld times\n",
        elapsed, counters.blocks.load(), counters.hostChanges.load(), counters.editorChanges.load(),
        counters.saves, counters.restores, counters.programQueries, counters.recordings, counters.editorOpenings,
        window ? "real window" : "no display", counters.editorsShown, counters.overlaysOpen, lingering,
        longestTurnMs.load(), calmings.load());
    if (lingering >= 10000) {
      std::printf("processor_stress: the message queue does not drain: something keeps posting\n");
      result = 1;
    }
    if (counters.nonFinite.load() > 0) {
      std::printf("processor_stress: %ld blocks held samples that are not finite\n", counters.nonFinite.load());
      result = 1;
    }
    if (window && counters.editorsShown < counters.editorOpenings) {
      std::printf("processor_stress: the editor did not show in its window\n");
      result = 1;
    }
    if (counters.blocks.load() == 0) {
      std::printf("processor_stress: the audio thread rendered nothing\n");
      result = 1;
    }
  }
  juce::File(home).deleteRecursively();
  return result;
}
