// Threads, a lock and a condition for carpet_render: the standard
// library's where it has them; on Windows the system's own, since the
// MinGW-w64 compilers of the Windows builds use the win32 thread model,
// whose library has no std::thread, std::mutex or std::condition_variable.
#ifndef CARPET_RENDER_THREADS_H
#define CARPET_RENDER_THREADS_H

#include <functional>
#include <memory>

#ifdef _WIN32
/* Slim reader/writer locks and condition variables: Windows Vista on. */
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0600
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

struct render_mutex {
    SRWLOCK l;
    render_mutex() { InitializeSRWLock(&l); }
    render_mutex(const render_mutex &) = delete;
    void lock() { AcquireSRWLockExclusive(&l); }
    void unlock() { ReleaseSRWLockExclusive(&l); }
};

// Holds m from its making to its end.
struct render_lock {
    render_mutex &m;
    explicit render_lock(render_mutex &mutex) : m(mutex) { m.lock(); }
    ~render_lock() { m.unlock(); }
    render_lock(const render_lock &) = delete;
};

struct render_cond {
    CONDITION_VARIABLE c;
    render_cond() { InitializeConditionVariable(&c); }
    void wait(render_lock &l) { SleepConditionVariableSRW(&c, &l.m.l, INFINITE, 0); }
    void wait_ms(render_lock &l, int ms) { SleepConditionVariableSRW(&c, &l.m.l, (DWORD)ms, 0); }
    void notify_all() { WakeAllConditionVariable(&c); }
};

class render_thread {
public:
    explicit render_thread(std::function<void()> f) : fn(new std::function<void()>(std::move(f)))
    {
        h = CreateThread(NULL, 0, Run, fn.get(), 0, NULL);
    }
    render_thread(render_thread &&o) noexcept : h(o.h), fn(std::move(o.fn)) { o.h = NULL; }
    ~render_thread()
    {
        if (h != NULL)
            CloseHandle(h);
    }
    void join()
    {
        if (h == NULL)
            return;
        WaitForSingleObject(h, INFINITE);
        CloseHandle(h);
        h = NULL;
    }

private:
    static DWORD WINAPI Run(void *p)
    {
        (*(std::function<void()> *)p)();
        return 0;
    }
    HANDLE h;
    std::unique_ptr<std::function<void()>> fn;
};

inline int RenderCores(void)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return (int)info.dwNumberOfProcessors;
}

#else
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

typedef std::mutex render_mutex;

struct render_lock {
    std::unique_lock<std::mutex> l;
    explicit render_lock(render_mutex &m) : l(m) {}
};

struct render_cond {
    std::condition_variable c;
    void wait(render_lock &l) { c.wait(l.l); }
    void wait_ms(render_lock &l, int ms) { c.wait_for(l.l, std::chrono::milliseconds(ms)); }
    void notify_all() { c.notify_all(); }
};

class render_thread {
public:
    explicit render_thread(std::function<void()> f) : t(std::move(f)) {}
    void join() { t.join(); }

private:
    std::thread t;
};

inline int RenderCores(void)
{
    return (int)std::thread::hardware_concurrency();
}
#endif

#endif
