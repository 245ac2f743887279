#pragma once

// Qt hands events, queued calls and deferred deletions from one thread to
// another through synchronisation that ThreadSanitizer cannot see, since Qt
// itself is not instrumented. These calls state the order that a hand-off
// gives: what a thread did before it released a token happens before what
// a thread does after it acquired the same token. Without ThreadSanitizer
// they are empty.

#if defined(__SANITIZE_THREAD__)
#define KVF_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KVF_THREAD_SANITIZER 1
#endif
#endif

#if defined(KVF_THREAD_SANITIZER)
// The dynamic annotations merge what several threads released on one token.
extern "C" void AnnotateHappensBefore(const char *aFile, int aLine, const volatile void *aToken);
extern "C" void AnnotateHappensAfter(const char *aFile, int aLine, const volatile void *aToken);
inline void KVFHandOffRelease(const void *aToken)
{
    AnnotateHappensBefore(__FILE__, __LINE__, aToken);
}
inline void KVFHandOffAcquire(const void *aToken)
{
    AnnotateHappensAfter(__FILE__, __LINE__, aToken);
}
#else
inline void KVFHandOffRelease(const void *) {}
inline void KVFHandOffAcquire(const void *) {}
#endif
