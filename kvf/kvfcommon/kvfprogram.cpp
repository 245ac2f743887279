#include "kvfprogram.h"

bool gIsServer = false;
