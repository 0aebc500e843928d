#include "cli/stop_signal.h"

#include <unistd.h>

#include <csignal>

#include "cli/copy_command.h"

namespace velunor::cli {

namespace {

volatile std::sig_atomic_t stopReceived = 0;
volatile std::sig_atomic_t interrupts = 0;
volatile std::sig_atomic_t copying = 0;

void OnStopSignal(int signal) {
    stopReceived = 1;
    if (signal != SIGINT) return;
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
