#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

// What the benchmarks share: their counts on the command line, their clock and medians, and for the link
// benchmarks their whole command line and the loopback sockets of their peers and raw baselines.
namespace bench_support {

// A decimal count with nothing after it (no sign, no blank, no suffix).
bool parse_count(const char* text, unsigned long& value);

// One count of a command line of counts only, and which values it takes (besides being above 0).
struct count_option {
    unsigned long& value;  // the caller's default unless given
    std::function<bool(unsigned long)> accepts;
};

// [COUNT]... [--help]: up to as many counts as `counts` has, in its order. False when the program is to end
// at once with `exit_status`: after --help (0, `usage` on standard output) or on bad usage (2, `usage` on
// standard error).
bool read_counts(int argc, char** argv, const char* usage, const std::vector<count_option>& counts,
                 int& exit_status);

// The CPU time of the calling thread, in seconds.
double thread_seconds();

// The middle value (of an even number, the upper of the two middle ones).
double median(std::vector<double> values);

// [COUNT] [--pin CPU | --sides SIM,PEER] [--help]
struct link_options {
    std::size_t count = 0;  // the caller's default unless given
    int sim_cpu = -1;       // -1: not pinned
    int peer_cpu = -1;
    bool help = false;
};

// False when the program is to end at once with `exit_status`: after --help (0, `usage` on standard
// output) or on bad usage (2, `usage` on standard error).
bool read_link_options(int argc, char** argv, const char* usage, link_options& o, int& exit_status);

// The calling thread on processor `cpu`; -1 leaves it where it may run.
void pin_this_thread(int cpu);

// A listener on an ephemeral loopback port; throws std::runtime_error when it cannot be made.
int listen_loopback(uint16_t& port);
// Connections with TCP_NODELAY, as the transport's own.
int accept_one(int listener);
int connect_loopback(uint16_t port);

bool send_all(int fd, const unsigned char* p, std::size_t n);
bool recv_all(int fd, unsigned char* p, std::size_t n);

// A raw baseline's connection: `serve` runs on the server's end in a thread of its own (on processor
// `server_cpu`, -1: anywhere) until the connection closes, which the destructor does.
class server_link {
public:
    server_link(int server_cpu, std::function<void(int fd)> serve);
    ~server_link();
    server_link(const server_link&) = delete;
    server_link& operator=(const server_link&) = delete;
    int fd() const { return fd_; }

private:
    int listener_ = -1;
    int fd_ = -1;
    std::thread server_;
};

}  // namespace bench_support
