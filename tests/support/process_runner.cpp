/*
 * Starts a child process with its own environment, signal state and process group, then exchanges
 * data with it over three pipes until its outputs close or time runs out. One poll loop feeds
 * stdin, collects both outputs and fires the caller's actions, so a child that fills one output
 * pipe is not held up while the other is read. The child is reaped after the loop, and its status
 * and memory peak complete the result.
 */
#include "tests/support/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace test_support {

namespace {

// Close-on-exec keeps the parent's pipe ends out of the new program. A child holding the write end
// of its own stdin would never see end of file there.
void set_cloexec_pipe(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe2: ") + strerror(errno));
}

}  // namespace

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const ProcessOptions& options) {
    int out_pipe[2], err_pipe[2], in_pipe[2];
    set_cloexec_pipe(out_pipe);
    set_cloexec_pipe(err_pipe);
    set_cloexec_pipe(in_pipe);

    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        std::string key = entry.substr(0, entry.find('='));
        // Inherited entries that the caller overrides are dropped here, so each overridden key
        // appears once, with the caller's value.
        if (options.environment.count(key) == 0) env_strings.push_back(entry);
    }
    for (const auto& kv : options.environment) env_strings.push_back(kv.first + "=" + kv.second);
    std::vector<char*> envp;
    // Pointers are taken after the last string is added, since growth of the vector could move the
    // strings.
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> argv_strings{program};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    // Both arrays are ready before the fork because allocating in the child could deadlock when
    // another thread held the heap lock.
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + strerror(errno));
    if (pid == 0) {
        // dup2 clears close-on-exec on the copies, so 0, 1 and 2 survive execve.
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // A group of its own lets the timeout kill reach the child's descendants too.
        setpgid(0, 0);
        // Whatever this process was started with: a test of signals must not depend on its caller.
        for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(number, SIG_DFL);
        // Runs after the reset to defaults so that the caller's choice wins; ignored signals stay
        // ignored across execve.
        for (int number : options.ignored_signals) signal(number, SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // A failed chdir shows up as exit status 126, a failed execve as 127. A relative program
        // path is resolved after this chdir.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // Without closing these copies, the parent's own write ends would keep the reads below from
    // reaching end of file.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);

    ProcessResult result;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(options.timeout_seconds * 1000));
    size_t stdin_sent = 0;
    int in_fd = in_pipe[1];
    if (options.stdin_data.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    size_t next_action = 0;
    size_t searched_from = 0;
    bool out_open = true, err_open = true;
    while (out_open || err_open) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            result.timed_out = true;
            // The negative id addresses the group; the second call covers a child that has not
            // reached setpgid yet.
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            break;
        }
        int wait_ms =
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
        pollfd fds[3];
        int n = 0;
        if (out_open) fds[n++] = {out_pipe[0], POLLIN, 0};
        if (err_open) fds[n++] = {err_pipe[0], POLLIN, 0};
        if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
        int r = poll(fds, n, wait_ms);
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            // A hang-up also sets revents, so a closed pipe gets as far as the read that returns
            // 0.
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == in_fd) {
                ssize_t w = write(in_fd, options.stdin_data.data() + stdin_sent,
                                  options.stdin_data.size() - stdin_sent);
                if (w > 0) stdin_sent += static_cast<size_t>(w);
                if (w < 0 || stdin_sent == options.stdin_data.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            char buf[65536];
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                const bool out = fds[i].fd == out_pipe[0];
                (out ? result.out : result.err).append(buf, static_cast<size_t>(got));
                // The search covers all output so far, so text split across two reads is still
                // found.
                if (out && !options.close_output_on.empty() &&
                    result.out.find(options.close_output_on) != std::string::npos) {
                    close(out_pipe[0]);
                    out_pipe[0] = -1;
                    out_open = false;
                }
                // One read may satisfy several actions: with "ready" listed twice and output
                // "ready ready", the first match is at 0, the search resumes at 5 and the second
                // match is at 6.
                while (next_action < options.on_output.size()) {
                    const auto& action = options.on_output[next_action];
                    const size_t found = result.out.find(action.first, searched_from);
                    if (found == std::string::npos) break;
                    searched_from = found + action.first.size();
                    ++next_action;
                    action.second(pid);
                }
            } else if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
                if (fds[i].fd == out_pipe[0])
                    out_open = false;
                else
                    err_open = false;
            }
        }
    }
    if (in_fd >= 0) close(in_fd);
    if (out_pipe[0] >= 0) close(out_pipe[0]);
    close(err_pipe[0]);

    int status = 0;
    rusage usage{};
    // wait4 reaps this child and reports its own resource usage in one call.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.max_rss_kb = usage.ru_maxrss;
    if (WIFEXITED(status)) {
        // After a timeout this stays false even if the child managed to exit by itself before the
        // kill.
        result.exited = !result.timed_out;
        result.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

ProcessResult run_in(const std::string& cwd, const std::string& program, const std::vector<std::string>& args,
                     double timeout_seconds) {
    ProcessOptions options;
    options.cwd = cwd;
    options.environment["SYSTEMC_DISABLE_COPYRIGHT_MESSAGE"] = "1";
    options.timeout_seconds = timeout_seconds;
    return run_process(program, args, options);
}

}  // namespace test_support
