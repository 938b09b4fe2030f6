#pragma once

#include <signal.h>

namespace mv {

// The signals whose default action ends the process and that end a run of the installer with
// status 128 + the signal (besides the real-time signals, SIGRTMIN to SIGRTMAX, which are not
// constants). SIGINT is the Ctrl-Break key, not one of them.
inline constexpr int kEndingSignals[] = {
    SIGTERM,   SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#elif defined(SIGPOLL)
    SIGPOLL,
#endif
};

}  // namespace mv
