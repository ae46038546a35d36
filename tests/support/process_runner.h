#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct ProcessResult {
    bool exited = false;   // ended through exit/return (false: killed by a signal or timed out)
    int exit_status = -1;  // 0..255 when exited
    int signal = 0;        // the signal that ended it, when not exited
    bool timed_out = false;
    std::string out;      // everything written to standard output
    std::string err;      // everything written to standard error
    long max_rss_kb = 0;  // peak resident memory of the process (and of the children it waited for), in KiB
};

struct ProcessOptions {
    std::string cwd;                                 // working directory (empty: inherit)
    std::map<std::string, std::string> environment;  // added to (or replacing in) the inherited environment
    double timeout_seconds = 120.0;                  // then SIGKILL
    std::string stdin_data;
    // Signals the child starts with ignored (as under nohup); SIGINT, SIGTERM and SIGHUP otherwise start with
    // their default action, and no signal is blocked.
    std::vector<int> ignored_signals;
    // Actions taken once each, in order, given the child's process id (to send it a signal, say): the first
    // as soon as the child's standard output holds its text, each next one when the output holds its text
    // after where the previous one was found.
    std::vector<std::pair<std::string, std::function<void(int)>>> on_output;
    // Once the child's standard output holds this text, the pipe is closed: later writes of the child find
    // no reader, as when the `tee` it writes to has ended (it starts with SIGPIPE's default action). Empty:
    // never.
    std::string close_output_on;
};

// Runs `program` with `args` (argv[1..]) and collects its output and status.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const ProcessOptions& options = {});

// Runs `program` with `args` in the working directory `cwd`, with the SystemC banner switched off.
ProcessResult run_in(const std::string& cwd, const std::string& program, const std::vector<std::string>& args,
                     double timeout_seconds = 60);

}  // namespace test_support
