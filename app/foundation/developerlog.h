#pragma once

#include <QLoggingCategory>

// Debug and info messages are lines for the program's developers (what it
// does, timings, requests passing through): the log window shows them,
// standard error only while the logging rules turn this category on, e.g.
// QT_LOGGING_RULES="quintaro.developer.debug=true". Nothing logs under it.
Q_DECLARE_LOGGING_CATEGORY(developerLog)
