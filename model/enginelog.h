// The logging categories of the engine's debug lines, off unless the logging rules turn them on.
#pragma once

#include <QLoggingCategory>

// "vuviz.engine": failures inside the model and the numerical routines (formula evaluation, matrix routines, the
// dose bounds), each followed by a default value.
Q_DECLARE_LOGGING_CATEGORY(engineLog)

// "vuviz.sampler": the normal sampler's routine values, each radicand of the Cholesky factor of a covariance and the
// factor, for every vector drawn; a run's thousand estimates of the parameters write six thousand lines for five
// parameters.
Q_DECLARE_LOGGING_CATEGORY(samplerLog)

// "vuviz.search": the searches' trace, a line for every scored candidate, every new best and every node of a dose
// pattern drawn; a run writes tens of thousands.
Q_DECLARE_LOGGING_CATEGORY(searchLog)
