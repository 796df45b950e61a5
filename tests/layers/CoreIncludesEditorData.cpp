// Compiled as core code: must not build, the embedded fonts, icons and manual
// are the editor's.
#include "EditorBinaryData.h"
