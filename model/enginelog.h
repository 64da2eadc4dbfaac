// The logging categories of the engine's debug lines, off unless the logging rules turn them on.
#pragma once

#include <QLoggingCategory>

// "vuviz.engine": failures inside the model and the numerical routines (formula evaluation, matrix routines, the
// sampler's factor, the dose bounds), each followed by a default value.
Q_DECLARE_LOGGING_CATEGORY(engineLog)

// "vuviz.search": the searches' trace, a line for every scored candidate, every new best and every node of a dose
// pattern drawn; a run writes tens of thousands.
Q_DECLARE_LOGGING_CATEGORY(searchLog)
