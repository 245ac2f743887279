#pragma once

// Marks a framework symbol that libtactrelapi exports beside the NWApi
// functions (it must also be listed in the library's version script).
#if defined(__GNUC__)
#define KVF_EXPORT __attribute__((visibility("default")))
#else
#define KVF_EXPORT
#endif
