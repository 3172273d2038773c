/*
 * Ignores SIGPIPE, so writing to a vanished reader returns an error.
 */
#include "framework/ToolMain.h"

#include <csignal>

void SnPrepareToolProcess() { std::signal(SIGPIPE, SIG_IGN); }
