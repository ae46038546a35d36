#pragma once

#include <condition_variable>
#include <mutex>

// The process-wide stop notification for the threads that live outside the simulation kernel. The flag is
// the state and the condition variable only the wake-up, so a request made before anybody waits is not lost.
// The objects are created on first use and never destroyed: a detached thread may still use them while the
// process exits.

// Wakes every thread that waits for the stop; used only with global_stop_mutex.
std::condition_variable& global_stop();
// Guards the stop flag. Held only to set or test it, never together with another lock.
std::mutex& global_stop_mutex();
// Whether the stop has been requested (set once, never cleared).
bool global_stop_requested();

// Requests the stop. Any thread, any number of times; calls after the first change nothing.
void notify_global_stop();
// Blocks until the stop has been requested; returns at once when it already was.
void wait_for_global_stop();
// For a thread that waits in poll() on descriptors of its own and must wake on the stop as well: a descriptor
// that becomes readable once the stop is requested and stays readable (it is never read nor closed). -1 when
// the system gives none; such a caller then tests global_stop_requested between short waits.
int global_stop_descriptor();
