// Compiled as core code: must build (the control of layer_direction).
#include "EngineSlots.h"
#include "PluginProcessor.h"
#include "VoiceParamId.h"
