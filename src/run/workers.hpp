// The threads that do the jobs of a mode's runs, and what each job owns.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/interruption.hpp"
#include "base/os.hpp"
#include "digest/digest_table.hpp"
#include "digest/file_digest.hpp"
#include "digest/read_observer.hpp"
#include "run/file_reads.hpp"

namespace multisum::run {

// One job: its number and its read buffer, handed to each step it does, so
// that a step reads without touching what another job touches.
class Worker {
 public:
  // A number below the jobs that no other thread uses at the same time.
  unsigned number() const { return number_; }

  // digest::DigestFile of NAME through this job's buffer (FileReads).
  digest::FileDigest Digest(const digest::DigestRow& row, const std::string& name,
                            digest::ReadObserver* observer,
                            const os::PassedOver& passed_over = {},
                            digest::Watch watch = digest::Watch::kNone,
                            digest::MoreRows more = {}) {
    return reads_->Digest(number_, row, name, observer, passed_over, watch, more);
  }

 private:
  friend class Workers;
  Worker(unsigned number, FileReads& reads) : number_(number), reads_(&reads) {}

  unsigned number_;
  FileReads* reads_;
};

// The jobs of a mode, for all its runs one after another (the lists of one
// verification, the two passes of an audit): a mode says its job count
// once, here. With one job there is no thread and every run goes in turn on
// the calling thread. With more, the threads start at the first run, JOBS
// of them or fewer when the system refuses one (none: the runs go in
// turn), and are joined when this goes.
//
// A worker thread has a descriptor table of its own, copied as it starts
// (see workers.cpp for what that buys). So that no step ever writes to a
// descriptor its thread does not hold, a run finds the threads started
// again when a descriptor open for writing differs between the calling
// thread's table and theirs: Work and Deliver may write to every descriptor
// open for writing as their run begins (the standard streams, an updated
// list's temporary, a state) and read the files they open themselves.
// Next, which reads a list and opens the directories of a walk, runs on the
// calling thread and reaches every descriptor it holds.
class Workers {
 public:
  // JOBS jobs (at least 1) reading READ_SIZE bytes at a time.
  explicit Workers(unsigned jobs, std::size_t read_size = kLargeReadSize);
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // The jobs asked for, at least 1.
  unsigned jobs() const { return jobs_; }

  // The job that the calling thread plays in a run that goes in turn.
  Worker& Caller() { return caller_; }

  // Starts the threads unless done before; how many run (0 with one job).
  std::size_t Start();

  // One run: BODY on every thread at once, each as its own Worker, and
  // TAKE on the calling thread, which heeds Stop meanwhile. Returns once
  // TAKE and every BODY have returned.
  void Serve(const std::function<void(Worker&)>& body, const std::function<void()>& take);

  // From any thread of the run under way: the run ended before its items
  // did, so that what its blocking calls would read goes nowhere: every
  // such call of every thread of the run fails from now on (with EINTR),
  // those under way included.
  void Stop();

 private:
  class Crew;

  unsigned jobs_;
  FileReads reads_;
  Worker caller_;
  std::unique_ptr<Crew> crew_;  // once started
};

}  // namespace multisum::run
