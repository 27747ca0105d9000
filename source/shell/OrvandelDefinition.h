#pragma once

#include "PedalDefinition.h"

// The Orvandel pedal: its skin, controls, parameters and engine.
PedalDefinition makeOrvandelDefinition();
