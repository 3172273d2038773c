#pragma once
// Stop requests for a run: Ctrl+C (SIGINT), termination requests
// (SIGTERM, as timeout, kill and service managers send them) and a hang-up
// (SIGHUP: the terminal closed, an ssh session was lost).
//
// The first request calls the run's handler, which only sets a flag that
// the loops test. The same request often arrives more than once within
// moments: `timeout` signals its command and then the command's whole
// process group, and a shell may pass on the terminal's Ctrl+C as well.
// Repeats within kSameRequestMs of the first therefore count as that one
// request. A request after that ends the process as the signal's default
// action would, so a tool stuck in a blocking call can still be stopped by
// pressing Ctrl+C again.

#include <csignal>

class TBreakHook {
public:
  static constexpr long kSameRequestMs = 1000;

  TBreakHook() = default;
  TBreakHook(const TBreakHook &) = delete;
  TBreakHook &operator=(const TBreakHook &) = delete;
  ~TBreakHook() { Restore(); }

  // Installs `handler` for the three signals, in place of whatever handled
  // them.
  // One hook is installed at a time in a process.
  void Install(void (*handler)(int));
  // Puts the previous handlers back; does nothing when not installed.
  void Restore();

private:
  bool installed = false;
  struct sigaction oldInt {};
  struct sigaction oldTerm {};
  struct sigaction oldHup {};
};

// A write beyond the file-size limit (ulimit -f) fails with EFBIG, as on a
// full disk, instead of killing the process by SIGXFSZ: the writer then
// reports it and leaves its files complete. Every program calls it first.
void SnIgnoreFileSizeSignal();
