// The experiment design record lives in model/, beside the simulation that reads it; this name still serves the
// window's includes.
#pragma once

#include "model/experimentdesign.h"
