// Compiled as core code: must not build, core does not see the panels.
#include "panels/synth/SynthComponent.h"
