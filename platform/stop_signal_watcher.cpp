/*
 * Takes the stop signals as data instead of in handlers: the constructor blocks those that are not
 * ignored, opens a signalfd for them and starts a thread, which inherits the blocked mask. That
 * thread waits on the signalfd and on an eventfd that the destructor writes to end it. The first
 * signal is stored in m_taken and passed on as a stop request; a second one, or
 * end_like_the_signal() after the run, ends the process through end_at_once().
 */
#include "platform/stop_signal_watcher.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "cpp/async_stop_request.h"

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

const char* signal_name(int number) {
    switch (number) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        default:
            return "SIGHUP";
    }
}

bool ignored(int number) {
    struct sigaction current;
    // With SA_SIGINFO set the handler is in sa_sigaction, so sa_handler is compared only when that
    // flag is clear.
    return sigaction(number, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
           current.sa_handler == SIG_IGN;
}

// What the signal would have done without the watcher.
[[noreturn]] void end_at_once(int number) {
    signal(number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    // While the signal is blocked, raise() would leave it pending and return. _exit covers a
    // return all the same, with 130 for SIGINT (2).
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(number);
    _exit(128 + number);
}

}  // namespace

stop_signal_watcher::stop_signal_watcher(const char* name) : m_stop_request(new async_stop_request(name)) {
    sigemptyset(&m_signals);
    for (int number : kStopSignals) {
        if (!ignored(number)) sigaddset(&m_signals, number);
    }
    pthread_sigmask(SIG_BLOCK, &m_signals, &m_previous_mask);
    m_signal_fd = signalfd(-1, &m_signals, SFD_CLOEXEC);
    if (m_signal_fd >= 0) m_wakeup_fd = eventfd(0, EFD_CLOEXEC);
    // m_wakeup_fd is still -1 when signalfd() failed, so one test catches both failures; errno is
    // saved before close() can change it.
    if (m_wakeup_fd < 0) {
        const int error = errno;
        if (m_signal_fd >= 0) close(m_signal_fd);
        pthread_sigmask(SIG_SETMASK, &m_previous_mask, nullptr);
        throw std::system_error(error, std::generic_category(), "stop signal watcher");
    }
    m_thread = std::thread(&stop_signal_watcher::watch, this);
}

stop_signal_watcher::~stop_signal_watcher() {
    const uint64_t one = 1;
    // Cannot fail: only a counter about to overflow refuses a write.
    [[maybe_unused]] const ssize_t written = write(m_wakeup_fd, &one, sizeof one);
    m_thread.join();
    close(m_signal_fd);
    close(m_wakeup_fd);
    // A signal that came after the thread ended is delivered now, with its usual effect.
    pthread_sigmask(SIG_SETMASK, &m_previous_mask, nullptr);
}

void stop_signal_watcher::end_like_the_signal() {
    const int number = m_taken.load();
    if (number != 0) end_at_once(number);
}

void stop_signal_watcher::watch() {
    bool stop_requested = false;
    for (;;) {
        pollfd fds[2] = {{m_signal_fd, POLLIN, 0}, {m_wakeup_fd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        signalfd_siginfo info;
        if (read(m_signal_fd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
        const int number = static_cast<int>(info.ssi_signo);
        if (stop_requested) end_at_once(number);
        stop_requested = true;
        m_taken.store(number);
        printf("%s: the simulation stops; a second signal ends the process at once\n", signal_name(number));
        fflush(stdout);
        m_stop_request->request();
    }
}
