#include "qtvaluetransmitter.h"
