// Compiled as core code: must not build, core does not see the editor.
#include "editor/PluginEditor.h"
