/*
 * Runs the peer script as a child process on a background thread and gives tests a view of the
 * JSON lines it logs. The constructor starts the thread, log() and wait_for() read the file while
 * the child may still be writing, and wait() joins the thread before handing out the result. The
 * free functions pick entries out of a log that was read and decode hex payloads.
 */
#include "tests/support/processor_peer.h"

#include <fstream>

namespace processor_peer {

peer_process::peer_process(const test_support::TempDir& dir, const std::string& script,
                           const std::vector<std::string>& extra_args, const std::string& connect_port)
    : log_path_(dir.file("peer.jsonl")), listener_(true) {
    std::vector<std::string> argv = {PROCESSOR_PEER, "--log", log_path_, "--timeout", "20"};
    if (!script.empty()) argv.insert(argv.end(), {"--script-json", script});
    if (connect_port.empty()) {
        argv.insert(argv.end(), {"--listen-fd", std::to_string(listener_.fd())});
    } else {
        argv.insert(argv.end(), {"--connect", "127.0.0.1:" + connect_port});
    }
    argv.insert(argv.end(), extra_args.begin(), extra_args.end());
    // argv is captured by copy because the thread outlives the constructor's locals.
    runner_ = std::thread([this, argv] {
        test_support::ProcessOptions options;
        options.timeout_seconds = 30;
        result_ = test_support::run_process(PYTHON, argv, options);
    });
}

peer_process::~peer_process() { wait(); }

const test_support::ProcessResult& peer_process::wait() {
    if (runner_.joinable()) runner_.join();
    // The listener closes after the join, since the child may be forked well after the constructor
    // returns and needs the descriptor open then.
    listener_.close();
    return result_;
}

std::vector<json> peer_process::log() const {
    std::vector<json> entries;
    std::ifstream in(log_path_);
    std::string line;
    while (std::getline(in, line)) {
        // The child may be writing the last line right now.
        if (!line.empty() && line.back() == '}') entries.push_back(json::parse(line));
    }
    return entries;
}

bool peer_process::wait_for(const std::function<bool(const json&)>& match,
                            std::chrono::milliseconds bound) const {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // The log is checked before the clock, so even a zero bound gets one full look; each round
    // reads the file again from the start.
    do {
        for (const json& entry : log()) {
            if (match(entry)) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

std::string describe(const test_support::ProcessResult& r) {
    return "peer exit " + std::to_string(r.exit_status) + (r.timed_out ? " (timed out)" : "") +
           "\nstdout:\n" + r.out + "\nstderr:\n" + r.err;
}

bool is_message(const json& e, const std::string& dir, const std::string& kind, int tag) {
    // Absent fields fall back to "" and -1, so an entry without a tag matches when tag is -1.
    return e.value("dir", "") == dir && e.value("kind", "") == kind && e.value("tag", -1) == tag;
}

std::vector<json> messages(const std::vector<json>& log, const std::string& dir, const std::string& kind,
                           int tag) {
    std::vector<json> out;
    for (const json& e : log) {
        if (is_message(e, dir, kind, tag)) out.push_back(e);
    }
    return out;
}

// Returns a position in the log, or -1 without a match, so two results can be compared for order.
int first_index(const std::vector<json>& log, const std::string& dir, const std::string& kind, int tag) {
    for (size_t i = 0; i < log.size(); ++i) {
        if (is_message(log[i], dir, kind, tag)) return static_cast<int>(i);
    }
    return -1;
}

int last_index(const std::vector<json>& log, const std::string& dir, const std::string& kind, int tag) {
    // The test decrements i before the body uses it: for three entries the body sees 2, 1, 0, and
    // an empty log skips the loop.
    for (size_t i = log.size(); i-- > 0;) {
        if (is_message(log[i], dir, kind, tag)) return static_cast<int>(i);
    }
    return -1;
}

uint64_t little_endian(const std::string& hex) {
    uint64_t value = 0;
    // Two digits make a byte, so the shift 4 * i is 8 bits per byte: "3412" gives 0x34 | 0x12 << 8
    // = 0x1234. Bytes past the eighth and a lone last digit are ignored.
    for (size_t i = 0; i + 1 < hex.size() && i / 2 < 8; i += 2) {
        value |= static_cast<uint64_t>(std::stoul(hex.substr(i, 2), nullptr, 16)) << (4 * i);
    }
    return value;
}

}  // namespace processor_peer
