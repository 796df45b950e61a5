// Writes seed inputs made by the processor itself: its saved host states (as
// envelopes and as bare document text) and preset documents, at the default
// settings and with every parameter set to reproducible random values.
//
//   fuzz_seeds <corpus folder>   (writes into <folder>/state and <folder>/preset)

#include <cstdio>

#include "FuzzHost.h"

namespace {

void write(const juce::File& file, const void* data, size_t size) {
  file.getParentDirectory().createDirectory();
  if (!file.replaceWithData(data, size)) {
    std::fprintf(stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
    std::exit(1);
  }
}

int writeSeeds(const juce::File& root, const juce::String& stem) {
  auto& p = fuzzhost::processor();
  juce::MemoryBlock state;
  p.getStateInformation(state);
  auto document = fuzzhost::documentOf(state);
  if (document == nullptr) return 0;  // the processor saves nothing yet

  write(root.getChildFile("state/" + stem + ".state"), state.getData(), state.getSize());
  const auto text = document->toString(juce::XmlElement::TextFormat().singleLine());
  write(root.getChildFile("state/" + stem + ".xml"), text.toRawUTF8(), text.getNumBytesAsUTF8());

  // A preset file: the document without the preset name, CR LF line ends.
  document->removeAttribute("currentPresetName");
  const auto preset = document->toString();
  write(root.getChildFile("preset/" + stem + ".qvex"), preset.toRawUTF8(), preset.getNumBytesAsUTF8());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const auto root = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
  fuzzhost::initialiseOnce();
  auto& p = fuzzhost::processor();

  int written = writeSeeds(root, "processor-default");
  juce::Random random(20240611);
  for (int variant = 1; variant <= 3; ++variant) {
    for (auto* parameter : p.getParameters()) {
      if (!parameter->isAutomatable()) continue;  // twins and layout positions stay as they are
      parameter->setValueNotifyingHost(random.nextFloat());
    }
    fuzzhost::drainMessages();
    fuzzhost::renderAndCheck(60, 100, "seed render");
    written += writeSeeds(root, "processor-random-" + juce::String(variant));
  }
  std::printf("fuzz_seeds: %d processor states written to %s\n", written, root.getFullPathName().toRawUTF8());
  return 0;
}
