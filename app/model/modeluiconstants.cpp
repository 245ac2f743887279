#include "modeluiconstants.h"

// The resources of a static library are registered by name, outside any
// namespace.
static void initializeUIConstantsResources()
{
    Q_INIT_RESOURCE(modeluiconstants);
}

namespace UIConstants {

void initializeIconResources()
{
    static const bool initialized = [] {
        initializeUIConstantsResources();
        return true;
    }();
    Q_UNUSED(initialized)
}

} // namespace UIConstants
