/*
 * Keeps each thread's run control and watch in thread-local pointers, which scopes set and then
 * restore, so nested scopes stack; a meter's check-in resets its countdown and reports to both.
 */
#include "run_control.hpp"

namespace jj {

namespace {
thread_local RunControl* this_threads_control = nullptr;
thread_local RunWatch* this_threads_watch = nullptr;
}

RunControl* current_run_control() { return this_threads_control; }

RunControlScope::RunControlScope(RunControl* control) : previous_(this_threads_control) {
  this_threads_control = control;
}

RunControlScope::~RunControlScope() { this_threads_control = previous_; }

RunWatch* current_run_watch() { return this_threads_watch; }

RunWatchScope::RunWatchScope(RunWatch* watch) : previous_(this_threads_watch) {
  this_threads_watch = watch;
}

RunWatchScope::~RunWatchScope() { this_threads_watch = previous_; }

void StepMeter::check_in() {
  left_ = stride;
  if (RunWatch* watch = this_threads_watch) watch->look();
  if (RunControl* control = this_threads_control) {
    control->add_steps(stride);
    // The stride is counted before the throw, and look() just above may have requested this stop.
    if (control->stop_requested()) throw RunCancelled();
  }
}

}  // namespace jj
