#include "uielementidentifier.h"
