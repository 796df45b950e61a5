// The main of the benchmark programs that run JUCE (the instrument, the
// editor, the host): JUCE's GUI initialised for the whole run, and a home
// folder of this run only, since an editor reads and writes its settings.

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

int main(int argc, char** argv) {
  const auto home = juce::File::createTempFile("quorvex-bench-home");
  home.createDirectory();
  setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
  setenv("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
  int result = 0;
  {
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
      result = 1;
    } else {
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
    }
  }
  home.deleteRecursively();
  return result;
}
