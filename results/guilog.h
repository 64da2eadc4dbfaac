// The logging category of the window's own debug lines, off unless the logging rules turn it on.
#pragma once

#include <QLoggingCategory>

// "vuviz.gui": what the window and its result views write while they work (the sampled parameter values, the curves
// drawn, the PD model chosen, a file that could not be written); a robust study writes thousands of values.
Q_DECLARE_LOGGING_CATEGORY(guiLog)
