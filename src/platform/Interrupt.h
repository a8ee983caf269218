#pragma once
#include <signal.h>

#include <stdexcept>

namespace tavora {

// Ctrl-C (SIGINT), SIGTERM and SIGHUP while a checkpoint is active end the work by an exception
// at the next ThrowIfInterrupted, so the unwinding removes the temporary files and folders the
// work made (the volume reader's scratch folder with its disk.$A$). Outside a checkpoint they end
// the process as they always did.
class InterruptCheckpoint {
 public:
  InterruptCheckpoint();
  ~InterruptCheckpoint();
  InterruptCheckpoint(const InterruptCheckpoint&) = delete;
  InterruptCheckpoint& operator=(const InterruptCheckpoint&) = delete;
};

class Interrupted : public std::runtime_error {
 public:
  explicit Interrupted(int signal_number);
  int Signal() const { return signal_; }

 private:
  int signal_;
};

// Throws Interrupted when one of the signals came since the checkpoint began.
void ThrowIfInterrupted();

// While alive, the calling thread takes no signals, and a thread started meanwhile never takes
// any: workers started in its scope leave Ctrl-C, TERM and HUP to the thread that checks for
// them.
class WorkerSignalMask {
 public:
  WorkerSignalMask();
  ~WorkerSignalMask();
  WorkerSignalMask(const WorkerSignalMask&) = delete;
  WorkerSignalMask& operator=(const WorkerSignalMask&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace tavora
