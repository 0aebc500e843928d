#include "cli/stop_signal.h"

#include <csignal>

namespace velunor::cli {

namespace {

volatile std::sig_atomic_t stopReceived = 0;

void OnStopSignal(int signal) {
    stopReceived = 1;
    // The next one takes the default action, so a hung process can still be ended.
    std::signal(signal, SIG_DFL);
}

}  // namespace

void InstallStopSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopSignalReceived() { return stopReceived != 0; }

}  // namespace velunor::cli
