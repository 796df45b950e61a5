// Writes and auditions factory presets.
//
//   quorvex_preset_tool write LIST OUTDIR [--peak DBFS] [--jobs N]
//     LIST: one preset a line, "name<TAB>id=value<TAB>id=value...", plain
//     values; lines starting with '#' are skipped. Each preset starts from
//     the state Init gives (parameter defaults and the MPE routing defaults),
//     takes its values through the parameter tree (so every ID, range and
//     step is the layout's), and is written to OUTDIR/name.demo by the same
//     writer as a user save. With --peak, "Global Gain" is first set so that
//     the preset's test phrase, played with the limiter off, peaks at DBFS
//     (within the parameter's range); a line without settings stays Init.
//
//   quorvex_preset_tool render OUTDIR PRESET.demo... [--jobs N]
//     Loads each preset as a host state and renders its test phrase at
//     48 kHz to OUTDIR/name.wav (24-bit stereo); prints peak, RMS and tail.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PresetManager.h"
#include "PresetPhrase.h"
#include "StateEnvelope.h"
#include "ParameterTable.h"
#include "PluginProcessor.h"

namespace {

struct Setting {
  juce::String id;
  float value;
};

struct PresetDesign {
  juce::String name;
  std::vector<Setting> settings;
};

std::mutex printLock;

void say(const juce::String& text) {
  const std::lock_guard<std::mutex> lock(printLock);
  std::printf("%s\n", text.toRawUTF8());
  std::fflush(stdout);
}

bool parseList(const juce::File& file, std::vector<PresetDesign>& out) {
  juce::StringArray lines;
  file.readLines(lines);
  for (const auto& line : lines) {
    if (line.trim().isEmpty() || line.startsWith("#")) continue;
    juce::StringArray fields;
    fields.addTokens(line, "\t", "");
    PresetDesign design;
    design.name = fields[0];
    for (int i = 1; i < fields.size(); ++i) {
      const auto id = fields[i].upToFirstOccurrenceOf("=", false, false);
      const auto value = fields[i].fromFirstOccurrenceOf("=", false, false);
      if (id.isEmpty() || value.isEmpty()) {
        say("bad field '" + fields[i] + "' in " + design.name);
        return false;
      }
      design.settings.push_back({id, value.getFloatValue()});
    }
    out.push_back(std::move(design));
  }
  return true;
}

bool setPlain(PluginProcessor& p, const juce::String& id, float plain, const juce::String& preset) {
  auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(p.getValueTreeState().getParameter(id));
  if (parameter == nullptr || id.startsWith("Aut-")) {
    say(preset + ": no parameter '" + id + "'");
    return false;
  }
  const auto& range = parameter->getNormalisableRange();
  if (!(plain >= range.start && plain <= range.end)) {
    say(preset + ": " + id + " = " + juce::String(plain) + " is outside " + juce::String(range.start) + " .. " +
        juce::String(range.end));
    return false;
  }
  parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
  return true;
}

// A fresh instance in the state Init gives, then the preset's values.
std::unique_ptr<PluginProcessor> build(const PresetDesign& design, bool& ok) {
  auto p = std::make_unique<PluginProcessor>();
  ok = true;
  for (const auto& s : quorvex::params::kMpeRoutingDefaults) ok = setPlain(*p, s.id, s.value, design.name) && ok;
  for (const auto& s : design.settings) ok = setPlain(*p, s.id, s.value, design.name) && ok;
  return p;
}

int writeList(const juce::File& list, const juce::File& outDir, bool stagePeak, float peakDb, int jobs) {
  std::vector<PresetDesign> designs;
  if (!parseList(list, designs)) return 1;
  if (!outDir.createDirectory()) {
    say("cannot create " + outDir.getFullPathName());
    return 1;
  }
  std::atomic<int> failures{0};
  presetphrase::onFreshThreads(designs.size(), static_cast<unsigned>(jobs), [&](size_t i) {
    auto design = designs[i];
    bool ok = true;
    juce::String note;
    // A preset without settings is the Init state and stays exactly that.
    if (stagePeak && !design.settings.empty()) {
      auto probe = build(design, ok);
      if (!ok) {
        ++failures;
        return;
      }
      setPlain(*probe, "Limiter On", 0.0f, design.name);
      const auto phrase = presetphrase::phraseFor(design.name + ".demo", *probe);
      const auto r = presetphrase::render(*probe, phrase);
      const float gain = presetphrase::valueOf(*probe, "Global Gain");
      if (!(r.peak > 1.0e-6) || !r.finite) {
        say(design.name + ": the phrase is silent or not finite");
        ++failures;
        return;
      }
      const double peak = 20.0 * std::log10(r.peak);
      const double staged = std::round(10.0 * juce::jlimit(-40.0, 6.0, gain + peakDb - peak)) / 10.0;
      design.settings.push_back({"Global Gain", static_cast<float>(staged)});
      note = juce::String::formatted("  %-14s peak %6.1f dBFS at %5.1f dB -> gain %5.1f dB%s",
                                     presetphrase::phraseName(phrase), peak, gain, staged,
                                     r.fellSilent ? "" : "  (tail does not end)");
    }
    auto p = build(design, ok);
    const auto doc = p->createStateDocument();
    const auto file = outDir.getChildFile(design.name + ".demo");
    if (!ok || doc == nullptr || !PresetManager::writePresetFile(*doc, file)) {
      say(design.name + ": not written");
      ++failures;
      return;
    }
    say(design.name + note);
  });
  say(juce::String(static_cast<int>(designs.size()) - failures.load()) + " presets written, " +
      juce::String(failures.load()) + " failed");
  return failures.load() == 0 ? 0 : 1;
}

bool writeWav(const juce::File& file, const presetphrase::Rendered& r) {
  file.deleteFile();
  juce::WavAudioFormat wav;
  std::unique_ptr<juce::OutputStream> stream(file.createOutputStream());
  if (stream == nullptr) return false;
  std::unique_ptr<juce::AudioFormatWriter> writer(
      wav.createWriterFor(stream.get(), presetphrase::kRate, 2, 24, {}, 0));
  if (writer == nullptr) return false;
  stream.release();  // the writer owns it now
  const float* channels[] = {r.left.data(), r.right.data()};
  return writer->writeFromFloatArrays(channels, 2, static_cast<int>(r.left.size()));
}

int renderPresets(const juce::File& outDir, const std::vector<juce::File>& presets, int jobs) {
  outDir.createDirectory();
  std::atomic<int> failures{0};
  presetphrase::onFreshThreads(presets.size(), static_cast<unsigned>(jobs), [&](size_t i) {
    const auto& file = presets[i];
    juce::MemoryBlock text;
    if (!file.loadFileAsData(text)) {
      say(file.getFileName() + ": cannot read");
      ++failures;
      return;
    }
    PluginProcessor p;
    const auto state = quorvextest::envelope(text.getData(), text.getSize());
    p.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    const auto phrase = presetphrase::phraseFor(file.getFileName(), p);
    const auto r = presetphrase::render(p, phrase);
    const auto wav = outDir.getChildFile(file.getFileNameWithoutExtension() + ".wav");
    if (!writeWav(wav, r)) ++failures;
    say(juce::String::formatted("%-40s %-14s peak %6.1f dBFS, RMS %6.1f dBFS, %4.1f s%s",
                                file.getFileNameWithoutExtension().toRawUTF8(), presetphrase::phraseName(phrase),
                                20.0 * std::log10(std::max(1e-9, r.peak)),
                                20.0 * std::log10(std::max(1e-9, r.soundingRms)),
                                static_cast<double>(r.left.size()) / presetphrase::kRate,
                                r.fellSilent ? "" : ", tail does not end"));
  });
  return failures.load() == 0 ? 0 : 1;
}

int usage() {
  std::fprintf(stderr,
               "usage: quorvex_preset_tool write LIST OUTDIR [--peak DBFS] [--jobs N]\n"
               "       quorvex_preset_tool render OUTDIR PRESET.demo... [--jobs N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  juce::ScopedJuceInitialiser_GUI juce;
  std::vector<juce::String> args;
  int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency() / 2));
  bool stagePeak = false;
  float peakDb = 0.0f;
  for (int i = 1; i < argc; ++i) {
    const juce::String a = juce::CharPointer_UTF8(argv[i]);
    if (a == "--jobs" && i + 1 < argc) {
      jobs = juce::String(argv[++i]).getIntValue();
    } else if (a == "--peak" && i + 1 < argc) {
      stagePeak = true;
      peakDb = juce::String(argv[++i]).getFloatValue();
    } else {
      args.push_back(a);
    }
  }
  const auto cwd = juce::File::getCurrentWorkingDirectory();
  if (args.size() == 3 && args[0] == "write")
    return writeList(cwd.getChildFile(args[1]), cwd.getChildFile(args[2]), stagePeak, peakDb, jobs);
  if (args.size() >= 3 && args[0] == "render") {
    std::vector<juce::File> presets;
    for (size_t i = 2; i < args.size(); ++i) presets.push_back(cwd.getChildFile(args[i]));
    return renderPresets(cwd.getChildFile(args[1]), presets, jobs);
  }
  return usage();
}
