// velunor-file-worker: copies, hashes, lists and counts files for the velunor
// program that started it, one request after another, over the socket it was
// given as descriptor 3. Not for use by hand: its only argument is the process
// id of its owner.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "engine/service/file_worker_service.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    // Ends with its owner, even one killed outright.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (std::to_string(getppid()) != argv[1]) return 0;
    // Stop requests reach it from its owner, never from the terminal: a Ctrl-C or
    // a `timeout` that signals the whole group must let the owner end the copy
    // and log it as stopped.
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    return velunor::ServeFileWork(3);
}
