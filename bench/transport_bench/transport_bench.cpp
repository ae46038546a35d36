// Exchanges per second and latency of the transport on loopback, against a raw TCP ping-pong of the same
// bytes: a 28-byte read request and its 19-byte answer.
// Usage in kUsage. --pin matters on a shared or virtual host: the raw ping-pong's rate otherwise depends on
// whether the scheduler happens to keep its two threads on one processor, and swings by a factor of ten from
// run to run.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <tlm>
#include <vector>

#include "bench/support/bench_support.h"
#include "include/parvex/parvex_manager.h"

namespace {

using bench_support::accept_one;
using bench_support::listen_loopback;
using bench_support::pin_this_thread;
using bench_support::recv_all;
using bench_support::send_all;
using clock_type = std::chrono::steady_clock;

// Read of 4 bytes at 0xA4000000, tag 0, and its answer.
const unsigned char kRequest[28] = {0x00, 0x00, 0x00, 0x00, 0x00, 0xA4, 0x00, 0x00, 0x00, 0x00,
                                    0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const unsigned char kAnswer[19] = {0x02, 0x00, 0x08, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr size_t kTagOffset = 24;  // in the request; the answer's tag is its last 4 bytes

// Rounds stop once this is spent, whatever the count asked for.
const auto kRunBudget = std::chrono::seconds(25);

const char kUsage[] =
    "usage: transport_bench [EXCHANGES] [--pin CPU | --sides SIM,PEER]\n"
    "Exchanges per second and latency of the transport on loopback, peer-initiated and simulator-initiated,\n"
    "against a raw TCP ping-pong of the same bytes, and the ratios of their rates to the raw one.\n"
    "  EXCHANGES         exchanges of each kind (default 100000); the run ends after about 30 s in any case\n"
    "  --pin CPU         keep every thread on processor CPU (comparable figures on a shared or virtual "
    "host)\n"
    "  --sides SIM,PEER  the simulator's threads on processor SIM, the peer's on PEER (for the raw\n"
    "                    ping-pong: the client on SIM, the echo server on PEER)\n"
    "  --help            print this and exit\n";

struct stats {
    std::vector<double> latencies_us;
    double seconds = 0;
};

// Answers each 28-byte request with a 19-byte answer carrying the request's tag.
void echo_peer(int fd) {
    unsigned char request[sizeof kRequest];
    unsigned char answer[sizeof kAnswer];
    std::memcpy(answer, kAnswer, sizeof answer);
    while (recv_all(fd, request, sizeof request)) {
        std::memcpy(answer + sizeof answer - 4, request + kTagOffset, 4);
        if (!send_all(fd, answer, sizeof answer)) break;
    }
}

// The three ways of doing one exchange, each over its own connection, kept open for the whole run.
class raw_session {
public:
    explicit raw_session(int server_cpu) : link_(server_cpu, echo_peer) {}
    bool exchange() {
        unsigned char answer[sizeof kAnswer];
        return send_all(link_.fd(), kRequest, sizeof kRequest) && recv_all(link_.fd(), answer, sizeof answer);
    }

private:
    bench_support::server_link link_;
};

// The benchmark plays the peer: its request goes through the reader, the response thread's callback and the
// writer.
class peer_initiated_session {
public:
    peer_initiated_session()
        : listener_(listen_loopback(port_)), manager_("127.0.0.1", std::to_string(port_), false, 9) {
        peer_ = accept_one(listener_);
        manager_.register_tag_cb(
            [](parvex::tlm2_b_transport_arguments& a) {
                static const unsigned char value[4] = {0x78, 0x56, 0x34, 0x12};
                std::memcpy(a.payload->get_data_ptr(), value, 4);
                a.payload->set_response_status(tlm::TLM_OK_RESPONSE);
            },
            0);
        manager_.start();
        response_thread_ = std::thread([this] {
            tlm::tlm_generic_payload payload;
            parvex::tlm2_b_transport_arguments arguments{&payload, 0};
            while (manager_.response_to_request(arguments)) {
            }
        });
    }
    ~peer_initiated_session() {
        ::shutdown(peer_, SHUT_RDWR);
        response_thread_.join();
        ::close(peer_);
        ::close(listener_);
    }
    bool exchange() {
        unsigned char answer[sizeof kAnswer];
        return send_all(peer_, kRequest, sizeof kRequest) && recv_all(peer_, answer, sizeof answer);
    }

private:
    uint16_t port_ = 0;
    int listener_;
    parvex::tlm2_parvex_manager manager_;
    int peer_ = -1;
    std::thread response_thread_;
};

// The simulator reads through initiate_request; an echo peer answers.
class simulator_initiated_session {
public:
    explicit simulator_initiated_session(int peer_cpu)
        : listener_(listen_loopback(port_)), manager_("127.0.0.1", std::to_string(port_), false, 9) {
        peer_ = accept_one(listener_);
        echo_ = std::thread([this, peer_cpu] {
            pin_this_thread(peer_cpu);
            echo_peer(peer_);
        });
        arguments_.payload = &payload_;
    }
    ~simulator_initiated_session() {
        manager_.stop();
        echo_.join();
        ::close(peer_);
        ::close(listener_);
    }
    bool exchange() {
        payload_.set_command(tlm::TLM_READ_COMMAND);
        payload_.set_address(0xA4000000);
        payload_.set_data_ptr(data_);
        payload_.set_data_length(4);
        payload_.set_response_status(tlm::TLM_INCOMPLETE_RESPONSE);
        arguments_.tag = 0;
        manager_.initiate_request(arguments_);
        return payload_.is_response_ok();
    }

private:
    uint16_t port_ = 0;
    int listener_;
    parvex::tlm2_parvex_manager manager_;
    int peer_ = -1;
    std::thread echo_;
    unsigned char data_[4] = {};
    tlm::tlm_generic_payload payload_;
    parvex::tlm2_b_transport_arguments arguments_;
};

// `cpu`: where the thread that drives the exchanges runs (-1: anywhere).
template <typename Session>
bool run_round(Session& session, int cpu, size_t count, stats& s) {
    pin_this_thread(cpu);
    const auto start = clock_type::now();
    for (size_t i = 0; i < count; ++i) {
        const auto t0 = clock_type::now();
        if (!session.exchange()) return false;
        s.latencies_us.push_back(std::chrono::duration<double, std::micro>(clock_type::now() - t0).count());
    }
    s.seconds += std::chrono::duration<double>(clock_type::now() - start).count();
    return true;
}

double rate(const stats& s) { return s.seconds > 0 ? s.latencies_us.size() / s.seconds : 0; }

void print(const char* name, stats& s) {
    std::vector<double>& v = s.latencies_us;
    std::sort(v.begin(), v.end());
    auto at = [&](double q) {
        return v.empty() ? 0.0 : v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))];
    };
    const size_t slow =
        static_cast<size_t>(std::count_if(v.begin(), v.end(), [](double us) { return us > 10000; }));
    std::printf(
        "%-22s %7zu exchanges  %9.0f exchanges/s  median %7.1f us  p99 %7.1f us  max %8.1f us  over 10 ms: "
        "%zu\n",
        name, v.size(), rate(s), at(0.5), at(0.99), v.empty() ? 0.0 : v.back(), slow);
}

}  // namespace

int sc_main(int argc, char** argv) {
    bench_support::link_options o;
    o.count = 100000;
    int exit_status = 0;
    if (!bench_support::read_link_options(argc, argv, kUsage, o, exit_status)) return exit_status;
    // The transport's threads inherit the processor of the thread that builds the sessions.
    pin_this_thread(o.sim_cpu);
    const size_t exchanges = o.count;
    const auto deadline = clock_type::now() + kRunBudget;
    raw_session raw(o.peer_cpu);
    peer_initiated_session peer;
    simulator_initiated_session simulator(o.peer_cpu);
    stats raw_stats, peer_stats, simulator_stats;
    for (size_t i = 0; i < 1000; ++i) {
        raw.exchange();
        peer.exchange();
        simulator.exchange();
    }
    // The host's load changes from one second to the next: the three take turns in short rounds, so that each
    // sees the same conditions.
    constexpr size_t kRounds = 50;
    const size_t per_round = std::max<size_t>(1, exchanges / kRounds);
    bool ok = true;
    for (size_t round = 0; round < kRounds && ok && clock_type::now() < deadline; ++round) {
        ok = run_round(raw, o.sim_cpu, per_round, raw_stats) &&
             run_round(peer, o.peer_cpu, per_round, peer_stats) &&
             run_round(simulator, o.sim_cpu, per_round, simulator_stats);
    }
    if (!ok) std::fprintf(stderr, "an exchange failed; results are partial\n");
    print("raw TCP ping-pong", raw_stats);
    print("peer-initiated", peer_stats);
    print("simulator-initiated", simulator_stats);
    std::printf("ratio peer-initiated/raw = %.2f\n", rate(peer_stats) / rate(raw_stats));
    std::printf("ratio simulator-initiated/raw = %.2f\n", rate(simulator_stats) / rate(raw_stats));
    return ok ? 0 : 1;
}
