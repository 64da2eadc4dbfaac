// The engine's logging categories. Their debug level is off by default, so a run prints nothing to the terminal
// and formats nothing; QT_LOGGING_RULES="vuviz.*.debug=true" turns all three on.
#include "model/enginelog.h"

Q_LOGGING_CATEGORY(engineLog, "vuviz.engine", QtInfoMsg)
Q_LOGGING_CATEGORY(searchLog, "vuviz.search", QtInfoMsg)
Q_LOGGING_CATEGORY(samplerLog, "vuviz.sampler", QtInfoMsg)
