// The quit-signal handlers: which dispositions qsig_Install takes over, what
// a delivered signal leaves behind, and that system calls it interrupts
// carry on. (The front ends' reading of the record is tested with their
// frames, in test_desktop and test_handheld.)
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <chrono>
#include <thread>

#include "QuitSignal.h"
#include "signal_guard.h"

namespace {

volatile sig_atomic_t foreignCalls = 0;
void Foreign(int) { foreignCalls = foreignCalls + 1; }

class QuitSignal : public ::testing::TestWithParam<int> {
protected:
    SignalGuard guard;
};

// A signal at its default disposition is taken over: delivering it records
// it and the process carries on.
TEST_P(QuitSignal, DefaultDispositionIsTakenOverAndRecordsTheSignal)
{
    const int sig = GetParam();
    qsig_Install();
    ASSERT_TRUE(SignalGuard::Caught(sig)) << "no handler installed; raising would end the test";
    EXPECT_EQ(qsig_received, 0);
    ASSERT_EQ(raise(sig), 0);
    EXPECT_EQ(qsig_received, sig);
    // Installing again changes nothing, and the record stays.
    qsig_Install();
    EXPECT_EQ(qsig_received, sig);
}

// An inherited SIG_IGN (a background job of a non-interactive shell, nohup)
// stays in place: the signal is still ignored and nothing is recorded. The
// other signal, at its default, is taken over all the same.
TEST_P(QuitSignal, IgnoredSignalStaysIgnored)
{
    const int sig = GetParam();
    const int other = sig == SIGTERM ? SIGINT : SIGTERM;
    signal(sig, SIG_IGN);
    qsig_Install();
    struct sigaction now;
    sigaction(sig, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    ASSERT_EQ(raise(sig), 0);
    EXPECT_EQ(qsig_received, 0);

    ASSERT_TRUE(SignalGuard::Caught(other));
    ASSERT_EQ(raise(other), 0);
    EXPECT_EQ(qsig_received, other);
}

// A handler someone else installed first keeps the signal: it is called,
// with its own flags, and nothing is recorded.
TEST_P(QuitSignal, AnotherHandlerIsLeftAlone)
{
    const int sig = GetParam();
    struct sigaction theirs = {};
    theirs.sa_handler = Foreign;
    sigemptyset(&theirs.sa_mask);
    theirs.sa_flags = SA_NODEFER;
    sigaction(sig, &theirs, nullptr);
    foreignCalls = 0;

    qsig_Install();
    struct sigaction now;
    sigaction(sig, nullptr, &now);
    EXPECT_EQ(now.sa_handler, Foreign);
    EXPECT_TRUE(now.sa_flags & SA_NODEFER);
    EXPECT_FALSE(now.sa_flags & SA_RESTART);
    ASSERT_EQ(raise(sig), 0);
    EXPECT_EQ(foreignCalls, 1);
    EXPECT_EQ(qsig_received, 0);
}

// A blocking call the signal interrupts goes on and completes, as under
// SDL's own handler, rather than failing with EINTR in code that does not
// expect it (SDL's, the C library's).
TEST_P(QuitSignal, InterruptedSystemCallResumes)
{
    const int sig = GetParam();
    qsig_Install();
    ASSERT_TRUE(SignalGuard::Caught(sig));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pthread_t reader = pthread_self();
    // The signal goes to this thread while it waits in read(); the byte
    // that ends the wait comes only afterwards.
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pthread_kill(reader, sig);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const char byte = 'x';
        (void)!write(fds[1], &byte, 1);
    });
    char got = 0;
    errno = 0;
    const ssize_t n = read(fds[0], &got, 1);
    const int err = errno;
    other.join();
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(n, 1) << "read failed: " << std::strerror(err);
    EXPECT_EQ(got, 'x');
    EXPECT_EQ(qsig_received, sig);
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int> &p) {
                             return std::string(p.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

}  // namespace
