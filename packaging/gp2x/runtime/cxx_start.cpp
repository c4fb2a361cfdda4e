// C++ start-up for programs on dietlibc. dietlibc's start code calls main
// directly and knows nothing of C++: nothing runs the constructors of
// global objects, and the compiler's helpers for them are missing. Programs
// are linked with -Wl,--wrap=main, so the start code calls __wrap_main
// here, which runs the constructors (.preinit_array, .init_array) and
// arranges for the destructors (__cxa_atexit's, then .fini_array) to run
// at exit, before it calls the program's main.
//
// Built with -fno-exceptions: the programs raise none, and a failed
// operator new ends the program as an uncaught std::bad_alloc would.
#include <stddef.h>
#include <stdlib.h>

typedef void (*carpet_rt_fn)(void);

extern "C" {
extern carpet_rt_fn __preinit_array_start[] __attribute__((weak));
extern carpet_rt_fn __preinit_array_end[] __attribute__((weak));
extern carpet_rt_fn __init_array_start[] __attribute__((weak));
extern carpet_rt_fn __init_array_end[] __attribute__((weak));
extern carpet_rt_fn __fini_array_start[] __attribute__((weak));
extern carpet_rt_fn __fini_array_end[] __attribute__((weak));

int __real_main(int argc, char **argv, char **envp);
int __wrap_main(int argc, char **argv, char **envp);

// The one module the program consists of: __cxa_atexit's third argument.
void *__dso_handle = &__dso_handle;

int __cxa_atexit(void (*fn)(void *), void *arg, void *dso);
void __cxa_pure_virtual(void);
}

namespace {

// Destructors of global and function-local static objects, in the order
// they were registered; run backwards. More objects than fit here is a
// fault of the program, reported as __cxa_atexit's failure.
const int kMaxDestructors = 64;
struct Destructor {
    void (*fn)(void *);
    void *arg;
};
Destructor carpet_rt_dtors[kMaxDestructors];
int carpet_rt_ndtors = 0;

void RunDestructors(void)
{
    while (carpet_rt_ndtors > 0) {
        --carpet_rt_ndtors;
        carpet_rt_dtors[carpet_rt_ndtors].fn(carpet_rt_dtors[carpet_rt_ndtors].arg);
    }
    for (carpet_rt_fn *f = __fini_array_end; f != __fini_array_start;)
        (*--f)();
}

} // namespace

int __cxa_atexit(void (*fn)(void *), void *arg, void *)
{
    if (carpet_rt_ndtors == kMaxDestructors)
        return -1;
    carpet_rt_dtors[carpet_rt_ndtors].fn = fn;
    carpet_rt_dtors[carpet_rt_ndtors].arg = arg;
    ++carpet_rt_ndtors;
    return 0;
}

void __cxa_pure_virtual(void)
{
    abort();
}

int __wrap_main(int argc, char **argv, char **envp)
{
    // Registered first, so it runs last: after the program's own atexit
    // handlers, the way a hosted C++ run ends.
    atexit(RunDestructors);
    for (carpet_rt_fn *f = __preinit_array_start; f != __preinit_array_end; ++f)
        (*f)();
    for (carpet_rt_fn *f = __init_array_start; f != __init_array_end; ++f)
        (*f)();
    return __real_main(argc, argv, envp);
}

void *operator new(size_t n)
{
    void *p = malloc(n != 0 ? n : 1);
    if (p == NULL)
        abort();
    return p;
}

void *operator new[](size_t n)
{
    return operator new(n);
}

void operator delete(void *p)
{
    free(p);
}

void operator delete[](void *p)
{
    free(p);
}

void operator delete(void *p, size_t)
{
    free(p);
}

void operator delete[](void *p, size_t)
{
    free(p);
}
