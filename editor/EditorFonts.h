#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

// Makes a typeface from embedded font data. When the data give none, or one
// without a name, the platform's default sans-serif typeface is returned, so
// callers never hold a null typeface. The int argument is not used.
juce::Typeface::Ptr loadFontWithFallback(const void* data, size_t size, int unused = 0);

// A font of the given typeface and height; a null typeface (never expected)
// gives the default sans-serif font instead of a font without a face.
juce::Font fontFromTypeface(const juce::Typeface::Ptr& typeface, float height);
