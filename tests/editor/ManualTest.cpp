// The manual the plug-in carries, read against the plug-in itself: its lists
// of engines, pad labels, effect pages, models and categories come from the
// same tables the controls are built from; the manual link tells where the
// page is when no browser opens it; one version everywhere.

#include "GuiTestSupport.h"

#include "EditorBinaryData.h"
#include "editor/PanelTexts.h"
#include "editor/ParameterIds.h"
#include "editor/SettingsManager.h"
#include "panels/lower/HeaderComponent.h"
#include "panels/presets/PresetListComponent.h"
#include "panels/presets/SettingsComponent.h"

using guitest::OpenEditor;

namespace {

// The page as the plug-in writes it out.
juce::String manualPage() {
  // The page comes from the resource compiled into the editor; a missing resource yields an empty
  // string, which the first test rejects before reading any table.
  int size = 0;
  const char* data = EditorData::getNamedResource("manual_html", size);
  return data != nullptr ? juce::String::fromUTF8(data, size) : juce::String();
}

// Drops every character from a '<' through the next '>', both brackets included, then decodes four
// entities and folds newlines into spaces; for example "<b>A &amp;\nB</b>" becomes "A & B".
juce::String plainText(const juce::String& html) {
  juce::String text;
  bool inTag = false;
  for (auto p = html.getCharPointer(); !p.isEmpty(); ++p) {
    if (*p == '<') inTag = true;
    if (!inTag) text << juce::String::charToString(*p);
    if (*p == '>') inTag = false;
  }
  return text.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"")
      .replace("\n", " ").trim();
}

// The texts in bold inside `html`, in order.
juce::StringArray boldTexts(const juce::String& html) {
  juce::StringArray names;
  // Each search resumes one character past the previous "<b>", and an opening tag with no closing
  // "</b>" ends the scan.
  for (int at = html.indexOf("<b>"); at >= 0; at = html.indexOf(at + 1, "<b>")) {
    const int end = html.indexOf(at, "</b>");
    if (end < 0) break;
    // The +3 skips the three characters of "<b>" itself.
    names.add(plainText(html.substring(at + 3, end)));
  }
  return names;
}

// The element marked data-list="name", up to its closing tag.
juce::String markedElement(const juce::String& page, const juce::String& name) {
  const int mark = page.indexOf("data-list=\"" + name + "\"");
  if (mark < 0) return {};
  // Walks back to the '<' that opens the element carrying the attribute, so `<ul
  // data-list="arp-modes">` yields the tag name "ul" for the closing search.
  const int open = page.substring(0, mark).lastIndexOfChar('<');
  const auto tag = page.substring(open + 1, mark).trim();
  const int close = page.indexOf(mark, "</" + tag + ">");
  // The result runs from the attribute to the first matching closing tag; an absent mark or
  // closing tag gives an empty string, and so an empty list.
  return close < 0 ? juce::String() : page.substring(mark, close);
}

// A marked table's body rows; a cell reads as its first bold text, or as its
// whole text when it has none.
std::vector<juce::StringArray> tableRows(const juce::String& page, const juce::String& name) {
  std::vector<juce::StringArray> rows;
  juce::StringArray parts;
  // addTokens splits on single characters, so each "<tr" is first turned into one \x01 character.
  // Pieces without "<td", such as the text before the first row or a header row, are skipped.
  parts.addTokens(markedElement(page, name).replace("<tr", "\x01"), "\x01", "");
  for (const auto& row : parts) {
    if (!row.contains("<td")) continue;
    juce::StringArray cells;
    juce::StringArray pieces;
    pieces.addTokens(row.replace("<td", "\x01"), "\x01", "");
    pieces.remove(0);  // what precedes the first cell
    for (const auto& piece : pieces) {
      // Keeps what lies after the "<td ...>" tag's '>' and before "</td>".
      const auto cell = piece.fromFirstOccurrenceOf(">", false, false).upToFirstOccurrenceOf("</td>", false, false);
      const auto bold = boldTexts(cell);
      cells.add(bold.isEmpty() ? plainText(cell) : bold[0]);
    }
    rows.push_back(cells);
  }
  return rows;
}

// Returns an empty array when the id names no choice parameter; the second test asserts against
// that so an empty list cannot match an empty manual list.
juce::StringArray choicesOf(PluginProcessor& p, const char* id) {
  auto* choice = dynamic_cast<juce::AudioParameterChoice*>(p.getValueTreeState().getParameter(id));
  return choice != nullptr ? choice->choices : juce::StringArray();
}

// Pad labels may hold line breaks, while the manual writes each label on one line.
juce::String oneLine(const juce::String& label) { return label.replace("\n", " "); }

}  // namespace

TEST(Manual, EngineTableNamesEveryEngineWithItsPadLabels) {
  const auto page = manualPage();
  ASSERT_TRUE(page.isNotEmpty());
  OpenEditor e;
  const auto engines = choicesOf(*e.processor, pid::OscEngine);
  const auto rows = tableRows(page, "engines");
  // One row per engine, in the parameter's choice order; each row holds the 1-based number, the
  // name and the three pad labels taken from the label tables at the same index.
  ASSERT_EQ(static_cast<int>(rows.size()), engines.size());
  for (int i = 0; i < engines.size(); ++i) {
    const auto& row = rows[static_cast<size_t>(i)];
    const auto k = static_cast<size_t>(i);
    ASSERT_EQ(row.size(), 5) << "row " << i + 1;
    EXPECT_EQ(row[0], juce::String(i + 1));
    EXPECT_EQ(row[1], engines[i]) << "row " << i + 1;
    // The pad draws its labels in capitals; the manual writes them so.
    EXPECT_TRUE(row[2].equalsIgnoreCase(oneLine(harmonicsNames[k]))) << engines[i] << ": " << row[2] << " / " << harmonicsNames[k];
    EXPECT_TRUE(row[3].equalsIgnoreCase(oneLine(timbreNames[k]))) << engines[i] << ": " << row[3] << " / " << timbreNames[k];
    EXPECT_TRUE(row[4].equalsIgnoreCase(oneLine(morphNames[k]))) << engines[i] << ": " << row[4] << " / " << morphNames[k];
  }
}

TEST(Manual, ListsMatchTheChoicesThePluginOffers) {
  const auto page = manualPage();
  OpenEditor e;
  auto& p = *e.processor;

  juce::StringArray effectPages;
  for (const auto& row : tableRows(page, "effects")) effectPages.add(row[0]);

  juce::StringArray shapes;
  // The six LFO shape names are read through the parameter's text at k + 0.5, the middle of each
  // choice's step; for example k = 2 reads the text for 2.5.
  auto& shape = e.parameter("LFO 1 Type");
  for (int k = 0; k < 6; ++k)
    shapes.add(shape.getText(shape.convertTo0to1(static_cast<float>(k) + 0.5f), 0));

  struct Case {
    const char* list;
    juce::StringArray expected;
  };
  const Case cases[] = {
      {"effects", choicesOf(p, pid::FXSelection)},
      {"distortion-models", choicesOf(p, pid::DistModel)},
      {"outputs", choicesOf(p, pid::OscOutput)},
      {"arp-modes", choicesOf(p, pid::ArpMode)},
      {"lfo-retrigger", choicesOf(p, "LFO 1 Retrigger")},
      {"lfo-shapes", shapes},
      {"categories", e->presetList->categoryParameter->choices},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.expected.isEmpty()) << c.list;
    // The effects list is the first column of its table; every other list is the bold text inside
    // its marked element, in order.
    const auto shown = juce::String(c.list) == "effects" ? effectPages : boldTexts(markedElement(page, c.list));
    // Joined lists make a failure print both whole sequences side by side.
    EXPECT_EQ(shown.joinIntoString(" | "), c.expected.joinIntoString(" | ")) << c.list;
  }
}

namespace {

// Replaces the editor's URL opener for its own lifetime, counts calls and answers each at once
// with `opens`; the destructor restores the previous opener. The lambda captures this, so the
// object must outlive any call.
struct BrowserThatOpens {
  bool opens;
  int calls = 0;
  PluginEditor::UrlOpener previous;
  explicit BrowserThatOpens(bool o) : opens(o) {
    previous = PluginEditor::urlOpener();
    PluginEditor::urlOpener() = [this](const juce::URL&, std::function<void(bool)> done) {
      ++calls;
      done(opens);
    };
  }
  ~BrowserThatOpens() { PluginEditor::urlOpener() = previous; }
};

}  // namespace

TEST(Manual, WithoutABrowserTheUserIsToldWhereThePageIs) {
  const auto folder = SettingsManager::getSettingsFileLocation().getParentDirectory().getChildFile("Manual");
  struct Case {
    const char* name;
    bool browserOpens;
    bool folderBlocked;  // a file where the folder should be
    int boxes;
    juce::String path;
  };
  // A browser that opens gives no dialog; no browser gives one dialog naming manual.html; a
  // blocked folder gives one dialog naming the folder itself.
  const Case cases[] = {
      {"a browser opens it", true, false, 0, {}},
      {"no browser", false, false, 1, folder.getChildFile("manual.html").getFullPathName()},
      {"the folder cannot be made", true, true, 1, folder.getFullPathName()},
  };
  for (const auto& c : cases) {
    // Each case starts with no folder but with its parent present, so the case alone decides
    // whether the page can be written.
    folder.deleteRecursively();
    folder.getParentDirectory().createDirectory();
    if (c.folderBlocked) folder.replaceWithText("not a folder");
    BrowserThatOpens browser(c.browserOpens);
    guitest::DialogRecorder dialogs;
    OpenEditor e;
    e.settle();
    e->settingsPage->manualLink->triggerClick();
    // The extra settling lets the click's asynchronous write, opener callback and dialog complete.
    e.settle(40);
    ASSERT_EQ(static_cast<int>(dialogs.shown.size()), c.boxes) << c.name;
    if (c.boxes > 0) {
      EXPECT_TRUE(dialogs.shown[0].message.contains(c.path)) << c.name << ": " << dialogs.shown[0].message;
    }
    // A page that could not be written is not handed to a browser.
    EXPECT_EQ(browser.calls, c.folderBlocked ? 0 : 1) << c.name;
    // Removes what the case wrote, so later cases and runs start clean.
    folder.deleteRecursively();
  }
}

TEST(Version, TheSettingsPageAndTheAboutScreenShowTheVersionHostsSee) {
  OpenEditor e;
  e.settle();
  // The build's version macro; both screens must show exactly this string.
  const juce::String hosts = JucePlugin_VersionString;
  EXPECT_EQ(e->settingsPage->versionLabel->getText(), "Version: " + hosts);
  EXPECT_TRUE(e->aboutScreen->textLabel->getText().startsWith("Quorvex " + hosts + "\n"))
      << e->aboutScreen->textLabel->getText();
}
