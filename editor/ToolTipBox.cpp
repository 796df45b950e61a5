/*
 * Builds the help-mode call-out box around a fresh label coloured and sized to the given area,
 * handing the label's ownership to the box.
 */
#include "ToolTipBox.h"

#include "editor/ColourPalette.h"

// The base is built before the member, so `*label` is read before `content` takes the pointer.
ToolTipBox::ToolTipBox(std::unique_ptr<juce::Label> label, juce::Rectangle<int> area, juce::Component* parent)
    : juce::CallOutBox(*label, area, parent), content(std::move(label)) {}

std::unique_ptr<ToolTipBox> ToolTipBox::show(const juce::String& text, juce::Component* parent,
                                             juce::Rectangle<int> area, const juce::Font& font) {
  auto label = std::make_unique<juce::Label>();
  label->setText(text, juce::dontSendNotification);
  label->setFont(font);
  label->setColour(juce::Label::textColourId, colCompoWhite);
  label->setSize(area.getWidth(), area.getHeight());
  return std::make_unique<ToolTipBox>(std::move(label), area, parent);
}
