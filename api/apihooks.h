#pragma once

#include "kvfhooks.h"

// The hook functions of the driver API library. Its bootstrap installs them
// with KVFSetHooks() before it starts the framework.
KVFHooks ApiHooks();
