// Writes, measures and auditions factory presets.
//
//   quorvex_preset_tool write LIST OUTDIR [--jobs N]
//     LIST: one preset a line, "name<TAB>id=value<TAB>id=value...", plain
//     values; lines starting with '#' are skipped. Each preset starts from
//     the state Init gives (parameter defaults and the MPE routing defaults),
//     takes its values through the parameter tree (so every ID, range and
//     step is the layout's), and is written to OUTDIR/name.demo by the same
//     writer as a user save.
//
//   quorvex_preset_tool measure OUT.tsv (LIST | PRESET.demo...) [--known TSV] [--jobs N]
//     Plays each preset's test phrase as the library's checks do: as stored,
//     and once more with the output limiter off. Writes one line a preset to
//     OUT.tsv: loudness, loudness and peak without the limiter, attack spike,
//     sounding RMS, whether the tail ends, whether its name promises a hit,
//     how much its modulation is heard (MPE and LFO presets, else "-"), the
//     nearest other preset and its distance, then the band levels and the
//     level contour. The first line names the rules the library keeps.
//     --known: the output of an earlier run; its presets that are not
//     measured again keep their lines, and nearest neighbours are found
//     among all. A list may also hold designs that are not written (the
//     design script measures its drafts this way).
//
//   quorvex_preset_tool render OUTDIR PRESET.demo... [--jobs N]
//     Loads each preset as a host state and renders its test phrase at
//     48 kHz to OUTDIR/name.wav (24-bit stereo); prints peak, loudness and tail.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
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

// A preset to build: settings on top of Init, or a stored preset file.
struct PresetSource {
  juce::String name;
  std::vector<Setting> settings;
  juce::File file;
};

std::mutex printLock;

void say(const juce::String& text) {
  const std::lock_guard<std::mutex> lock(printLock);
  std::printf("%s\n", text.toRawUTF8());
  std::fflush(stdout);
}

double toDb(double gain) { return 20.0 * std::log10(std::max(1e-9, gain)); }

bool parseList(const juce::File& file, std::vector<PresetSource>& out) {
  juce::StringArray lines;
  if (!file.existsAsFile()) {
    say("cannot read " + file.getFullPathName());
    return false;
  }
  file.readLines(lines);
  for (const auto& line : lines) {
    if (line.trim().isEmpty() || line.startsWith("#")) continue;
    juce::StringArray fields;
    fields.addTokens(line, "\t", "");
    PresetSource design;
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

// Puts the preset into a fresh instance: for a design the state Init gives,
// then its values; for a file, the file loaded as a host state.
bool load(PluginProcessor& p, const PresetSource& source) {
  if (source.file != juce::File()) {
    juce::MemoryBlock text;
    if (!source.file.loadFileAsData(text)) return false;
    const auto state = quorvextest::envelope(text.getData(), text.getSize());
    p.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    return true;
  }
  bool ok = true;
  for (const auto& s : quorvex::params::kMpeRoutingDefaults) ok = setPlain(p, s.id, s.value, source.name) && ok;
  for (const auto& s : source.settings) ok = setPlain(p, s.id, s.value, source.name) && ok;
  return ok;
}

bool readSources(const std::vector<juce::String>& args, size_t first, std::vector<PresetSource>& out) {
  const auto cwd = juce::File::getCurrentWorkingDirectory();
  for (size_t i = first; i < args.size(); ++i) {
    const auto file = cwd.getChildFile(args[i]);
    if (file.hasFileExtension(".demo")) {
      out.push_back({file.getFileNameWithoutExtension(), {}, file});
    } else if (!parseList(file, out)) {
      return false;
    }
  }
  return true;
}

int writeList(const juce::File& list, const juce::File& outDir, int jobs) {
  std::vector<PresetSource> designs;
  if (!parseList(list, designs)) return 1;
  if (!outDir.createDirectory()) {
    say("cannot create " + outDir.getFullPathName());
    return 1;
  }
  std::atomic<int> failures{0};
  presetphrase::onFreshThreads(designs.size(), static_cast<unsigned>(jobs), [&](size_t i) {
    const auto& design = designs[i];
    PluginProcessor p;
    const bool ok = load(p, design);
    const auto doc = p.createStateDocument();
    const auto file = outDir.getChildFile(design.name + ".demo");
    if (!ok || doc == nullptr || !PresetManager::writePresetFile(*doc, file)) {
      say(design.name + ": not written");
      ++failures;
    }
  });
  say(juce::String(static_cast<int>(designs.size()) - failures.load()) + " presets written, " +
      juce::String(failures.load()) + " failed");
  return failures.load() == 0 ? 0 : 1;
}

struct Measured {
  bool ok = false;
  presetphrase::Heard heard;
  bool hit = false;
  bool modulates = false;  // an MPE or LFO preset
  double modulationDb = 0.0;
};

Measured measureOne(const PresetSource& source) {
  Measured m;
  // load() runs on the phrase's own threads.
  std::atomic<bool> ok{true};
  m.heard = presetphrase::hear(source.name + ".demo", [&](PluginProcessor& p) {
    if (!load(p, source)) ok = false;
  });
  m.hit = presetphrase::promisesAHit(source.name);
  m.modulates = presetphrase::isAboutModulation(source.name + ".demo");
  if (m.modulates)
    m.modulationDb = presetphrase::modulationChangeDb(source.name + ".demo", [&](PluginProcessor& p) {
      if (!load(p, source)) ok = false;
    });
  m.ok = ok.load();
  return m;
}

// The lines of an earlier measure run, back as measurements.
bool readKnown(const juce::File& file, std::vector<PresetSource>& sources, std::vector<Measured>& results) {
  juce::StringArray lines;
  if (!file.existsAsFile()) {
    say("cannot read " + file.getFullPathName());
    return false;
  }
  file.readLines(lines);
  for (const auto& line : lines) {
    if (line.isEmpty() || line.startsWith("#")) continue;
    juce::StringArray f;
    f.addTokens(line, "\t", "");
    const int fixed = 12;
    if (f.size() != fixed + quorvextest::kShapeBands + quorvextest::kShapeFrames) {
      say("bad line in " + file.getFullPathName() + ": " + f[0]);
      return false;
    }
    Measured m;
    m.ok = true;
    auto& h = m.heard;
    h.finite = true;
    for (auto phrase : {presetphrase::Phrase::Chord, presetphrase::Phrase::Low, presetphrase::Phrase::Hits,
                        presetphrase::Phrase::Arpeggio, presetphrase::Phrase::Expression})
      if (f[1] == presetphrase::phraseName(phrase)) h.phrase = phrase;
    h.measures.loudness = f[2].getDoubleValue();
    h.unlimitedLoudness = f[3].getDoubleValue();
    h.unlimitedPeak = std::pow(10.0, f[4].getDoubleValue() / 20.0);
    h.measures.spike = f[5].getDoubleValue();
    h.soundingRms = std::pow(10.0, f[6].getDoubleValue() / 20.0);
    h.fellSilent = f[7] == "1";
    m.hit = f[8] == "1";
    m.modulates = f[9] != "-";
    m.modulationDb = f[9].getDoubleValue();
    for (int i = 0; i < quorvextest::kShapeBands; ++i) h.measures.bands.push_back(f[fixed + i].getDoubleValue());
    for (int i = 0; i < quorvextest::kShapeFrames; ++i)
      h.measures.contour.push_back(f[fixed + quorvextest::kShapeBands + i].getDoubleValue());
    sources.push_back({f[0], {}, {}});
    results.push_back(std::move(m));
  }
  return true;
}

int measureList(const juce::File& out, std::vector<PresetSource> sources, const juce::File& known, int jobs) {
  for (size_t i = 0; i < sources.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (sources[i].name == sources[j].name) {
        say(sources[i].name + " is listed twice");
        return 1;
      }
  std::vector<Measured> results(sources.size());
  presetphrase::onFreshThreads(sources.size(), static_cast<unsigned>(jobs),
                               [&](size_t i) { results[i] = measureOne(sources[i]); });
  if (known != juce::File()) {
    std::vector<PresetSource> earlierSources;
    std::vector<Measured> earlier;
    if (!readKnown(known, earlierSources, earlier)) return 1;
    for (size_t i = 0; i < earlier.size(); ++i) {
      const bool remeasured = std::any_of(sources.begin(), sources.end(),
                                          [&](const PresetSource& s) { return s.name == earlierSources[i].name; });
      if (remeasured) continue;
      sources.push_back(earlierSources[i]);
      results.push_back(std::move(earlier[i]));
    }
  }
  juce::String text;
  text << juce::String::formatted(
      "# loudness %.2f tolerance %.2f peak %.2f limiter %.2f spike %.2f distance %.2f modulation %.2f\n",
      presetphrase::kLoudness, presetphrase::kLoudnessTolerance, presetphrase::kPeakCeilingDb,
      presetphrase::kLimiterTouchDb, presetphrase::kSpikeDb, presetphrase::kMinDistanceDb,
      presetphrase::kModulationHeardDb);
  text << "# name\tphrase\tloudness\tunlimited loudness\tunlimited peak\tspike\tsounding rms\tends\t"
          "hit\tmodulation\tnearest\tdistance\tbands...\tcontour...\n";
  int failures = 0;
  for (size_t i = 0; i < sources.size(); ++i) {
    const auto& m = results[i];
    const auto& h = m.heard;
    if (!m.ok || !h.finite) {
      say(sources[i].name + ": not built or not finite");
      ++failures;
      continue;
    }
    double nearest = std::numeric_limits<double>::infinity();
    size_t other = i;
    for (size_t j = 0; j < sources.size(); ++j) {
      if (j == i || !results[j].ok) continue;
      const double d = presetphrase::distance(h.measures, results[j].heard.measures);
      if (d < nearest) {
        nearest = d;
        other = j;
      }
    }
    text << sources[i].name << "\t" << presetphrase::phraseName(h.phrase);
    for (double v : {h.measures.loudness, h.unlimitedLoudness, toDb(h.unlimitedPeak), h.measures.spike,
                     toDb(h.soundingRms)})
      text << "\t" << juce::String(v, 4);
    text << "\t" << (h.fellSilent ? 1 : 0) << "\t" << (m.hit ? 1 : 0) << "\t"
         << (m.modulates ? juce::String(m.modulationDb, 4) : juce::String("-"));
    text << "\t" << (other != i ? sources[other].name : juce::String("-")) << "\t"
         << juce::String(other != i ? nearest : 0.0, 3);
    for (const auto* values : {&h.measures.bands, &h.measures.contour})
      for (double v : *values) text << "\t" << juce::String(v, 4);
    text << "\n";
  }
  if (!out.replaceWithText(text, false, false, "\n")) {
    say("cannot write " + out.getFullPathName());
    return 1;
  }
  say(juce::String(static_cast<int>(sources.size()) - failures) + " presets measured, " + juce::String(failures) +
      " failed");
  return failures == 0 ? 0 : 1;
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

int renderPresets(const juce::File& outDir, const std::vector<PresetSource>& presets, int jobs) {
  outDir.createDirectory();
  std::atomic<int> failures{0};
  presetphrase::onFreshThreads(presets.size(), static_cast<unsigned>(jobs), [&](size_t i) {
    PluginProcessor p;
    if (!load(p, presets[i])) {
      say(presets[i].name + ": cannot build");
      ++failures;
      return;
    }
    const auto phrase = presetphrase::phraseFor(presets[i].name + ".demo", p);
    const auto r = presetphrase::render(p, phrase);
    const auto wav = outDir.getChildFile(presets[i].name + ".wav");
    if (!writeWav(wav, r)) ++failures;
    say(juce::String::formatted("%-40s %-14s peak %6.1f dBFS, loudness %6.1f LUFS, %4.1f s%s",
                                presets[i].name.toRawUTF8(), presetphrase::phraseName(phrase), toDb(r.peak),
                                presetphrase::measure(r).loudness,
                                static_cast<double>(r.left.size()) / presetphrase::kRate,
                                r.fellSilent ? "" : ", tail does not end"));
  });
  return failures.load() == 0 ? 0 : 1;
}

int usage() {
  std::fprintf(stderr,
               "usage: quorvex_preset_tool write LIST OUTDIR [--jobs N]\n"
               "       quorvex_preset_tool measure OUT.tsv (LIST | PRESET.demo...) [--known TSV] [--jobs N]\n"
               "       quorvex_preset_tool render OUTDIR PRESET.demo... [--jobs N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  juce::ScopedJuceInitialiser_GUI juce;
  std::vector<juce::String> args;
  int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency() / 2));
  const auto cwd = juce::File::getCurrentWorkingDirectory();
  juce::File known;
  for (int i = 1; i < argc; ++i) {
    const juce::String a = juce::CharPointer_UTF8(argv[i]);
    if (a == "--jobs" && i + 1 < argc) {
      jobs = juce::String(argv[++i]).getIntValue();
    } else if (a == "--known" && i + 1 < argc) {
      known = cwd.getChildFile(juce::CharPointer_UTF8(argv[++i]));
    } else {
      args.push_back(a);
    }
  }
  if (args.size() == 3 && args[0] == "write") return writeList(cwd.getChildFile(args[1]), cwd.getChildFile(args[2]), jobs);
  std::vector<PresetSource> sources;
  if (args.size() >= 3 && args[0] == "measure")
    return readSources(args, 2, sources) ? measureList(cwd.getChildFile(args[1]), sources, known, jobs) : 1;
  if (args.size() >= 3 && args[0] == "render")
    return readSources(args, 2, sources) ? renderPresets(cwd.getChildFile(args[1]), sources, jobs) : 1;
  return usage();
}
