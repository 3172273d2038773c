#pragma once
// The stop request a loop tests after every frame or block it writes. The
// application's is its Ctrl+C flag; a test or another owner passes its own.
// Loops only read it; one writer (a signal handler or another thread) sets it.

#include <csignal>

using TStopFlag = volatile std::sig_atomic_t;
