/*
 * Turns command-line words into checked counts and processor numbers, times and summarises runs,
 * and sets up TCP connections within one machine. Both command-line readers rest on parse_count
 * and report a refusal through the return value and exit_status, leaving the exit to the caller.
 * Socket setup throws when it fails, while the transfer loops return false, so a closed connection
 * can end a serving loop quietly. server_link ties the socket helpers together: it listens, starts
 * a pinned thread that accepts, then connects from the constructing thread.
 */
#include "bench/support/bench_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace bench_support {

bool parse_count(const char* text, unsigned long& value) {
    // strtoul itself skips leading blanks and takes a sign, turning "-1" into a huge number, so
    // the first character must already be a digit.
    if (*text < '0' || *text > '9') return false;
    char* end = nullptr;
    // Overflow shows only in errno, which a successful strtoul leaves untouched, so an old error
    // must be cleared first.
    errno = 0;
    value = std::strtoul(text, &end, 10);
    return errno == 0 && *end == '\0';
}

bool read_counts(int argc, char** argv, const char* usage, const std::vector<count_option>& counts,
                 int& exit_status) {
    bool help = false;
    size_t given = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        unsigned long value = 0;
        if (arg == "--help" || arg == "-h") {
            // Only noted here, so a bad word after it still counts as bad usage: "--help x" ends
            // with status 2.
            help = true;
        } else if (given < counts.size() && parse_count(argv[i], value) && value > 0 &&
                   counts[given].accepts(value)) {
            // The member is a reference, so this writes the caller's variable even though the list
            // is const.
            counts[given++].value = value;
        } else {
            std::fputs(usage, stderr);
            exit_status = 2;
            return false;
        }
    }
    if (help) {
        std::fputs(usage, stdout);
        exit_status = 0;
        return false;
    }
    return true;
}

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // Needs at least one value. Four values give index 2, the third smallest.
    return values[values.size() / 2];
}

namespace {

bool parse_cpu(const std::string& text, int& cpu) {
    unsigned long value = 0;
    // The bound keeps CPU_SET in pin_this_thread inside its fixed-size set.
    if (!parse_count(text.c_str(), value) || value >= CPU_SETSIZE) return false;
    cpu = static_cast<int>(value);
    return true;
}

void no_delay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool parse_link_options(int argc, char** argv, link_options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        unsigned long value = 0;
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--pin") {
            if (i + 1 >= argc || !parse_cpu(argv[++i], o.sim_cpu)) return false;
            o.peer_cpu = o.sim_cpu;
        } else if (arg == "--sides") {
            if (i + 1 >= argc) return false;
            const std::string both = argv[++i];
            const size_t comma = both.find(',');
            // "2,3" splits into "2" and "3"; in "2," the second half is empty, which parse_count
            // refuses.
            if (comma == std::string::npos || !parse_cpu(both.substr(0, comma), o.sim_cpu) ||
                !parse_cpu(both.substr(comma + 1), o.peer_cpu)) {
                return false;
            }
        } else if (parse_count(argv[i], value) && value > 0) {
            o.count = value;
        } else {
            return false;
        }
    }
    return true;
}

sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

}  // namespace

bool read_link_options(int argc, char** argv, const char* usage, link_options& o, int& exit_status) {
    if (!parse_link_options(argc, argv, o)) {
        std::fputs(usage, stderr);
        exit_status = 2;
        return false;
    }
    if (o.help) {
        std::fputs(usage, stdout);
        exit_status = 0;
        return false;
    }
    return true;
}

void pin_this_thread(int cpu) {
    if (cpu < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    // Process id 0 means the calling thread. A failure is only printed, and the run goes on
    // unpinned.
    if (sched_setaffinity(0, sizeof set, &set) != 0) std::perror("sched_setaffinity");
}

int listen_loopback(uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below.
    sockaddr_in a = loopback(0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
        throw std::runtime_error("cannot listen on loopback");
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

int accept_one(int listener) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) throw std::runtime_error("accept failed");
    no_delay(fd);
    return fd;
}

int connect_loopback(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error("connect failed");
    no_delay(fd);
    return fd;
}

bool send_all(int fd, const unsigned char* p, size_t n) {
    while (n > 0) {
        // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into a false return instead of a SIGPIPE.
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool recv_all(int fd, unsigned char* p, size_t n) {
    while (n > 0) {
        const ssize_t r = ::recv(fd, p, n, 0);
        // Zero means the peer has closed, so false can come back with part of the buffer filled.
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

server_link::server_link(int server_cpu, std::function<void(int fd)> serve) {
    uint16_t port = 0;
    // Must precede the thread, which reads listener_, and the connect, which the backlog can
    // complete before accept is called.
    listener_ = listen_loopback(port);
    server_ = std::thread([this, server_cpu, serve = std::move(serve)] {
        pin_this_thread(server_cpu);
        const int fd = accept_one(listener_);
        serve(fd);
        ::close(fd);
    });
    fd_ = connect_loopback(port);
}

server_link::~server_link() {
    ::shutdown(fd_, SHUT_RDWR);
    // The shutdown above makes a recv blocked in serve return, so serve must end on a closed
    // connection or this join never does. The listener is closed only once the thread is done with
    // it.
    server_.join();
    ::close(fd_);
    ::close(listener_);
}

}  // namespace bench_support
