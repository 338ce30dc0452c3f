#pragma once
// Which lock guards what, said in the code so that clang's thread-safety analysis can check it
// (-Wthread-safety, on in every clang build): a member GUARDED_BY a lock may be touched only while
// that lock is held, a function that REQUIRES a lock is called only with it held. Other compilers
// see nothing. The lock types these name are the capabilities of os/PlainMutex.h and vq::Mutex.
#if defined(__clang__)
#define THREAD_ANNOTATION(x) __attribute__((x))
#else
#define THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) THREAD_ANNOTATION(guarded_by(x))
#define REQUIRES(...) THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) THREAD_ANNOTATION(release_capability(__VA_ARGS__))
