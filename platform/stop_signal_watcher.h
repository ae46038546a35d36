#pragma once

#include <signal.h>

#include <atomic>
#include <memory>
#include <thread>

class async_stop_request;

// Turns SIGINT, SIGTERM and SIGHUP into the stop that the stop file makes: the first one ends the run through
// its normal end (end report, end_of_simulation, the processor's end request, the plug-in's end calls), after
// which end_like_the_signal() ends the process by that signal; a second one ends the process at once, killed
// by that signal as without this watcher. A signal that the
// process was started with ignored (nohup, a background job of a script) stays ignored.
//
// No code runs in a signal handler: the signals are blocked and taken by a thread of its own (signalfd), so
// they interrupt no blocking call of another thread either. Threads inherit the blocked set, so build the
// watcher on the kernel's thread during elaboration before any other thread is started. The destructor ends
// the thread and gives the signals back their earlier handling.
class stop_signal_watcher {
public:
    explicit stop_signal_watcher(const char* name);
    ~stop_signal_watcher();
    stop_signal_watcher(const stop_signal_watcher&) = delete;
    stop_signal_watcher& operator=(const stop_signal_watcher&) = delete;

    // Once the run has ended: when one of the signals stopped it, ends the process by that signal, with its
    // default action, so that whoever started the simulator sees it interrupted (a shell sees 128 + the
    // signal's number); otherwise returns.
    void end_like_the_signal();

private:
    void watch();

    std::unique_ptr<async_stop_request> m_stop_request;
    // The first signal taken; 0 while none.
    std::atomic<int> m_taken{0};
    sigset_t m_signals;
    sigset_t m_previous_mask;
    int m_signal_fd = -1;
    int m_wakeup_fd = -1;
    std::thread m_thread;
};
