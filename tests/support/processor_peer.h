#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback_listener.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

namespace processor_peer {

using json = nlohmann::json;

// The processor-peer stand-in (tools/processor_peer, run with Debian's python) as a child process, playing
// `script` (a JSON array of steps; empty: none, the stand-in only answers). As a server (the default) it
// accepts on a listener this process opened, so a client can connect at once, before the child has started;
// otherwise it connects to `connect_port` on the loopback host.
class peer_process {
public:
    peer_process(const test_support::TempDir& dir, const std::string& script,
                 const std::vector<std::string>& extra_args = {}, const std::string& connect_port = "");
    ~peer_process();
    peer_process(const peer_process&) = delete;
    peer_process& operator=(const peer_process&) = delete;

    // The service a client connects to.
    std::string port() const { return listener_.port_text(); }
    const test_support::ProcessResult& wait();
    // The JSON-lines log so far, in order.
    std::vector<json> log() const;
    // Waits (bounded) until `match` holds for an entry of the log.
    bool wait_for(const std::function<bool(const json&)>& match, std::chrono::milliseconds bound) const;

private:
    std::string log_path_;
    test_support::LoopbackListener listener_;
    std::thread runner_;
    test_support::ProcessResult result_;
};

// Exit status, time-out and output of the stand-in, for failure messages.
std::string describe(const test_support::ProcessResult& result);

bool is_message(const json& entry, const std::string& dir, const std::string& kind, int tag);
// The entries of `log` that are messages with this direction, kind and tag, in order.
std::vector<json> messages(const std::vector<json>& log, const std::string& dir, const std::string& kind,
                           int tag);
// Index in `log` of the first (or last) such message; -1 when there is none.
int first_index(const std::vector<json>& log, const std::string& dir, const std::string& kind, int tag);
int last_index(const std::vector<json>& log, const std::string& dir, const std::string& kind, int tag);

// A hex byte string of the log as a little-endian number.
uint64_t little_endian(const std::string& hex);

}  // namespace processor_peer
