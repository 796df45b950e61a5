/*
 * Holds the editor's shared colours as inline constants, so each name has a single definition in
 * every file that includes this header. Each is built from its own hex literal, never copied from
 * another constant.
 */
#pragma once

// The user interface's colours, ARGB. Every one is a literal: initialised
// from another constant (ours or JUCE's, which is per file), clang may run
// the copy first and read a transparent zero.

#include <juce_graphics/juce_graphics.h>

inline const juce::Colour colOldWhite{0xFFE5E5E5};
inline const juce::Colour colDarkBG{0xFF0E1418};
inline const juce::Colour colCompoWhite{0xFFD2D2D2};
inline const juce::Colour colTextGrey{0xFF848486};
// Same value as colTextGrey, written again as a literal; changing one leaves the other as it is.
inline const juce::Colour colCompoGrey{0xFF848486};
inline const juce::Colour colCompoDarkDarkGrey{0xFF252525};
inline const juce::Colour colOverlayDarkGrey{0xFF2E3136};
inline const juce::Colour colSliderdarkBG{0xFF2A2C30};
inline const juce::Colour colCompoLightGrey{0xFFBEBEBE};
inline const juce::Colour colHeaderButtonGrey{0xFF505258};
inline const juce::Colour colXYbackground{0xFFE6E6E6};
inline const juce::Colour colDontUse{0xFF010101};
inline const juce::Colour colHeaderBG1{0xFF36383C};
inline const juce::Colour colHeaderBG2{0xFF44464D};
// Top and bottom hold the same value, so a gradient between them paints one flat colour.
inline const juce::Colour colSynthGradTop{0xFF36383C};
inline const juce::Colour colSynthGradBottom{0xFF36383C};
inline const juce::Colour colBlackKeys{0xFF373737};
inline const juce::Colour colSynthBG1{0xFF3A3C42};
inline const juce::Colour colSynthBG3{0xFF303136};
inline const juce::Colour colSynthBG4{0xFF393A3F};
inline const juce::Colour colRed{0xFFC2353D};
inline const juce::Colour colBlue{0xFF3991E0};
inline const juce::Colour colBlueAlpha{0xFF3991E0};
inline const juce::Colour colYellow{0xFFC0AA2B};
inline const juce::Colour colGreen{0xFF008000};
inline const juce::Colour colPlayBtn{0xFF2C7A54};
inline const juce::Colour colRecBtn{0xFF853F43};
inline const juce::Colour colGrey{0xFF808080};
inline const juce::Colour lightBlack{0xFF111111};
// colSynth and colADSR repeat colRed's value; colFX and colLFO repeat colBlue's, and colArp
// repeats colYellow's, each as its own literal.
inline const juce::Colour colSynth{0xFFC2353D};
inline const juce::Colour colADSR{0xFFC2353D};
inline const juce::Colour colFX{0xFF3991E0};
inline const juce::Colour colArp{0xFFC0AA2B};
inline const juce::Colour colLFO{0xFF3991E0};
inline const juce::Colour colFavoriteInactive{0xFF848486};
inline const juce::Colour colFavoriteFilled{0xFFBEBEBE};
inline const juce::Colour colTextAndSymbols{0xFFFFFFFF};
