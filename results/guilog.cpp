// The window's logging category. Its debug level is off by default, so the terminal the program was started from
// stays quiet; QT_LOGGING_RULES="vuviz.*.debug=true" turns it on with the engine's.
#include "results/guilog.h"

Q_LOGGING_CATEGORY(guiLog, "vuviz.gui", QtInfoMsg)
