#pragma once
// SIGINT (Ctrl-C) and SIGTERM turned into a stop request for the main loop.
// SIGTERM always asks for the graceful stop, however often it comes: service
// managers and GNU timeout send it more than once. Only a second Ctrl-C asks to
// end at once; before copying has begun it ends the process in the handler,
// since nothing has been written yet.
namespace velunor::cli {

void InstallStopSignalHandlers();
// Any SIGINT or SIGTERM so far.
bool StopSignalReceived();
// A second SIGINT came while copying.
bool HardStopRequested();
// From here on a second Ctrl-C is left to the main loop, which finishes the log.
void EnterCopyingPhase();

}  // namespace velunor::cli
