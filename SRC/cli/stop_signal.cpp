#include "cli/stop_signal.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "cli/copy_command.h"

namespace velunor::cli {

namespace {

volatile std::sig_atomic_t stopReceived = 0;
volatile std::sig_atomic_t interrupts = 0;
volatile std::sig_atomic_t copying = 0;
std::atomic<long long> firstInterruptMs{0};
static_assert(std::atomic<long long>::is_always_lock_free, "read and written in a signal handler");

// `timeout -s INT` and a terminal both may send one Ctrl-C to the process and to
// its group: copies that come this close together are one request.
constexpr long long kSameInterruptMs = 1000;

long long NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void OnStopSignal(int signal) {
    stopReceived = 1;
    if (signal != SIGINT) return;
    const long long now = NowMs();
    if (interrupts == 0) firstInterruptMs.store(now);
    else if (interrupts == 1 && now - firstInterruptMs.load() < kSameInterruptMs) return;
    if (interrupts < 2) interrupts = interrupts + 1;
    if (interrupts >= 2 && copying == 0) ::_exit(ExitStopped);
}

}  // namespace

void InstallStopSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopSignalReceived() { return stopReceived != 0; }

bool HardStopRequested() { return copying != 0 && interrupts >= 2; }

void EnterCopyingPhase() { copying = 1; }

}  // namespace velunor::cli
