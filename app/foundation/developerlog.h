#pragma once

#include <QLoggingCategory>

// Lines for the program's developers, written at every start or request
// (timings, requests passing through): off unless the logging rules turn
// them on, e.g. QT_LOGGING_RULES="quintaro.developer.debug=true".
Q_DECLARE_LOGGING_CATEGORY(developerLog)
