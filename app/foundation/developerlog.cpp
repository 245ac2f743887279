/*
 * Defines the category with info messages on and debug off by default.
 */
#include "developerlog.h"

Q_LOGGING_CATEGORY(developerLog, "quintaro.developer", QtInfoMsg)
