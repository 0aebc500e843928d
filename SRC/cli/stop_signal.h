#pragma once
// Ctrl-C (SIGINT) and SIGTERM turned into a stop request: the first one is
// noted for the main loop to act on; a second one ends the process at once.
namespace velunor::cli {

void InstallStopSignalHandlers();
bool StopSignalReceived();

}  // namespace velunor::cli
