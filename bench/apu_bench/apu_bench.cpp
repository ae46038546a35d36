// Round trips of the processor peer's requests through the APU bridge, against a raw TCP ping-pong of the
// same bytes, measured in the same run. The bridge runs as in the platform: the APU module in a SystemC
// kernel, its master port on a slave that answers at once; this program plays the peer on a thread of its
// own and answers the simulator's messages (start, timestamps, end) as they come.
// Usage in kUsage. Besides the rates it prints the context switches of the whole process per round trip
// (getrusage; a yield that lets another runnable thread of the process run counts as one). To count futex
// calls per round trip, run it under `perf stat -e syscalls:sys_enter_futex` and divide the count by the APU
// round trips it prints (the raw ping-pong makes none). strace would do as well for the count of a
// sleeping design, but it slows every call so much that the brief spins before a sleep never succeed.
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <systemc>
#include <thread>
#include <vector>

#include "avro/exception.h"
#include "bench/support/bench_support.h"
#include "cpp/memory_map_if.h"
#include "cpp/zynq_ultrascale_apu.h"
#include "include/parvex/int_bytes.h"
#include "include/parvex/wire_codec.h"

// The application owns the print hook's log; the benchmark keeps none.
FILE* log_file = nullptr;

namespace {

using bench_support::accept_one;
using bench_support::listen_loopback;
using bench_support::pin_this_thread;
using bench_support::recv_all;
using bench_support::send_all;
using clock_type = std::chrono::steady_clock;

const char kUsage[] =
    "usage: apu_bench [ROUND_TRIPS] [--pin CPU | --sides SIM,PEER]\n"
    "Round trips per second of the peer's syncs (10 ns) and 4-byte bus reads through the APU bridge, "
    "against\n"
    "a raw TCP ping-pong of the same bytes, the ratios of their rates to the raw one, and the context\n"
    "switches per round trip.\n"
    "  ROUND_TRIPS      round trips of each kind (default 20000)\n"
    "  --pin CPU        keep every thread on processor CPU\n"
    "  --sides SIM,PEER the simulator's threads on processor SIM, the peer's on PEER\n"
    "  --help           print this and exit\n";

// A sync of 10 ns (tag 2) and a read of 4 bytes at 0xA4000000 (tag 0), and their answers.
const std::vector<unsigned char> kSync = {0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x10, 10, 0, 0, 0,
                                          0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0,    0,    2,  0, 0, 0};
const std::vector<unsigned char> kSyncAnswer = {0x02, 0x00, 0x10, 10, 0, 0, 0, 0, 0, 0, 0, 0,
                                                0,    0,    0,    0,  0, 0, 0, 0, 2, 0, 0, 0};
const std::vector<unsigned char> kRead = {0x00, 0x00, 0x00, 0x00, 0x00, 0xA4, 0x00, 0x00, 0x00, 0x00,
                                          0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const std::vector<unsigned char> kReadAnswer = {0x02, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

long context_switches() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw + u.ru_nivcsw;
}

// The raw baseline: an echo server that answers each request of the benchmark's shapes with its answer.
class raw_session {
public:
    explicit raw_session(int server_cpu) : link_(server_cpu, answer_shapes) {}
    bool exchange(bool sync) {
        const std::vector<unsigned char>& request = sync ? kSync : kRead;
        std::vector<unsigned char>& answer = sync ? sync_answer_ : read_answer_;
        return send_all(link_.fd(), request.data(), request.size()) &&
               recv_all(link_.fd(), answer.data(), answer.size());
    }

private:
    static void answer_shapes(int fd) {
        std::vector<unsigned char> request(kSync.size());
        for (;;) {
            unsigned char head[2];
            if (!recv_all(fd, head, 2)) break;
            // The command byte tells nothing; the shapes differ in length: peek at the data length.
            const bool sync = request_is_sync(fd);
            const std::vector<unsigned char>& shape = sync ? kSync : kRead;
            if (!recv_all(fd, request.data(), shape.size() - 2)) break;
            const std::vector<unsigned char>& answer = sync ? kSyncAnswer : kReadAnswer;
            if (!send_all(fd, answer.data(), answer.size())) break;
        }
    }

    // Byte 11 is the data length: 0x10 for the sync, 0x08 for the read.
    static bool request_is_sync(int fd) {
        unsigned char peek[10];
        const ssize_t n = ::recv(fd, peek, sizeof peek, MSG_PEEK | MSG_WAITALL);
        return n == static_cast<ssize_t>(sizeof peek) && peek[9] == 0x10;
    }

    bench_support::server_link link_;
    std::vector<unsigned char> sync_answer_ = std::vector<unsigned char>(kSyncAnswer.size());
    std::vector<unsigned char> read_answer_ = std::vector<unsigned char>(kReadAnswer.size());
};

// The peer's end of the link to the APU: sends a request, then reads messages until its answer has come,
// answering the simulator's own requests (OK, their data echoed) on the way.
class peer_link {
public:
    explicit peer_link(int fd) : fd_(fd) {}

    bool exchange(bool sync) {
        const std::vector<unsigned char>& request = sync ? kSync : kRead;
        if (!send_all(fd_, request.data(), request.size())) return false;
        for (;;) {
            if (!read_message()) return false;
            if (decoder_.message_kind() == parvex::wire_decoder::kind::response) {
                const uint32_t tag = parvex::bytes_to_int<uint32_t>(decoder_.response().tag);
                decoder_.next();
                return tag == (sync ? 2u : 0u);
            }
            if (!answer()) return false;
        }
    }

private:
    bool read_message() {
        try {
            while (!decoder_.complete()) {
                if (at_ == end_) {
                    const ssize_t n = ::recv(fd_, buffer_, sizeof buffer_, 0);
                    if (n <= 0) return false;
                    at_ = 0;
                    end_ = static_cast<size_t>(n);
                }
                at_ += decoder_.feed(buffer_ + at_, buffer_ + end_);
            }
        } catch (const avro::Exception& e) {
            std::fprintf(stderr, "the simulator's message: %s\n", e.what());
            return false;
        }
        return true;
    }

    bool answer() {
        answer_.status = parvex::TLM_STATUS::OK;
        answer_.data.swap(decoder_.request().data);
        answer_.tag = decoder_.request().tag;
        decoder_.next();
        out_.clear();
        parvex::encode_message(answer_, out_);
        return send_all(fd_, out_.data(), out_.size());
    }

    int fd_;
    unsigned char buffer_[4096];
    size_t at_ = 0, end_ = 0;
    parvex::wire_decoder decoder_;
    parvex::tlm_response answer_;
    std::vector<uint8_t> out_;
};

struct stats {
    size_t round_trips = 0;
    double seconds = 0;
    long switches = 0;
    double rate() const { return seconds > 0 ? round_trips / seconds : 0; }
    double switches_per_round_trip() const {
        return round_trips ? static_cast<double>(switches) / round_trips : 0;
    }
};

template <typename Exchange>
bool run_round(Exchange exchange, size_t count, stats& s) {
    const long switches = context_switches();
    const auto start = clock_type::now();
    for (size_t i = 0; i < count; ++i) {
        if (!exchange()) return false;
    }
    s.seconds += std::chrono::duration<double>(clock_type::now() - start).count();
    s.switches += context_switches() - switches;
    s.round_trips += count;
    return true;
}

void print(const char* name, const stats& s) {
    std::printf("%-22s %7zu round trips  %9.0f round trips/s  %6.2f context switches per round trip\n", name,
                s.round_trips, s.rate(), s.switches_per_round_trip());
}

// A slave that answers every access at once, without data of its own.
struct quiet_slave : memory_map_if {
    void access(tlm::tlm_generic_payload& payload, sc_core::sc_time&) override {
        payload.set_response_status(tlm::TLM_OK_RESPONSE);
    }
};

struct results {
    stats raw_sync, raw_read, apu_sync, apu_read;
    bool ok = true;
};

// The peer's side: warm-up, then the raw and the APU exchanges in alternating short rounds, so that each
// sees the same load of the host; then the link to the APU closes, which ends the run.
void play_peer(int listener, const bench_support::link_options& o, results& r) {
    pin_this_thread(o.peer_cpu);
    const int fd = accept_one(listener);
    {
        raw_session raw(o.sim_cpu);
        peer_link apu(fd);
        for (int i = 0; i < 1000 && r.ok; ++i) {
            r.ok = raw.exchange(true) && raw.exchange(false) && apu.exchange(true) && apu.exchange(false);
        }
        constexpr size_t kRounds = 20;
        const size_t per_round = std::max<size_t>(1, o.count / kRounds);
        for (size_t round = 0; round < kRounds && r.ok; ++round) {
            r.ok = run_round([&] { return raw.exchange(true); }, per_round, r.raw_sync) &&
                   run_round([&] { return apu.exchange(true); }, per_round, r.apu_sync) &&
                   run_round([&] { return raw.exchange(false); }, per_round, r.raw_read) &&
                   run_round([&] { return apu.exchange(false); }, per_round, r.apu_read);
        }
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

}  // namespace

int sc_main(int argc, char** argv) {
    bench_support::link_options o;
    o.count = 20000;
    int exit_status = 0;
    if (!bench_support::read_link_options(argc, argv, kUsage, o, exit_status)) return exit_status;
    // The kernel's thread and every thread of the bridge (they inherit it) on the simulator's processor.
    pin_this_thread(o.sim_cpu);
    uint16_t port = 0;
    const int listener = listen_loopback(port);
    results r;
    std::thread peer([&] { play_peer(listener, o, r); });
    {
        sc_core::sc_signal<bool> irq("irq");
        quiet_slave slave;
        zynq_ultrascale_apu apu("zynq_ultrascale_apu0", 10, "127.0.0.1", std::to_string(port), false, false);
        apu.irq_in(irq);
        apu.axi_master(slave);
        sc_core::sc_start();
        peer.join();
    }
    ::close(listener);
    if (!r.ok) std::fprintf(stderr, "an exchange failed; results are partial\n");
    print("raw TCP sync", r.raw_sync);
    print("APU sync", r.apu_sync);
    print("raw TCP read", r.raw_read);
    print("APU read", r.apu_read);
    std::printf("APU round trips in all, warm-up included: %zu\n",
                r.apu_sync.round_trips + r.apu_read.round_trips + 2000);
    std::printf("ratio apu-sync/raw = %.2f\n", r.apu_sync.rate() / r.raw_sync.rate());
    std::printf("ratio apu-read/raw = %.2f\n", r.apu_read.rate() / r.raw_read.rate());
    return r.ok ? 0 : 1;
}
