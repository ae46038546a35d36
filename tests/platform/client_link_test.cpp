// The image client link against a loopback server on an ephemeral port.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cpp/global_stop.h"
#include "platform/client_handler.h"
#include "platform/client_socket_helper.h"
#include "platform/line_points.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/thread_state.h"

namespace {

enum : uint32_t { image_width = 320, image_height = 240, image_size = image_width * image_height };

using bytes = std::vector<unsigned char>;

// What the calls wait for, as their warnings would name it.
const wait_description waiting{"reception0", "the test's client"};

bytes from_hex(const std::string& hex) {
    bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(std::stoul(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::string to_hex(const bytes& data) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : data) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Distinct content per image, so a byte taken from the wrong image or place shows.
bytes make_image(unsigned seed) {
    bytes image(image_size);
    uint32_t state = 2463534242u + seed;
    for (auto& b : image) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<unsigned char>(state);
    }
    return image;
}

void send_all(int fd, const unsigned char* data, size_t size) {
    ASSERT_TRUE(test_support::send_all(fd, data, size)) << strerror(errno);
}

using test_support::read_until_eof;

// Ends the connection with a reset instead of an orderly close.
void close_with_reset(int fd) {
    linger l{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

// The image client's side: a listening socket on 127.0.0.1 at a port the system picks. The link's connect
// completes through the backlog, so the test connects first and accepts afterwards.
class loopback_server {
public:
    loopback_server() : service_(listener_.port_text()) {}
    ~loopback_server() {
        if (worker_.joinable()) worker_.join();
        if (peer_ >= 0) ::close(peer_);
    }

    const char* service() const { return service_.c_str(); }

    int accept_peer() {
        peer_ = listener_.accept_fd(-1);
        return peer_;
    }
    // Gives the peer up to the caller (which closes it).
    int release_peer() {
        const int fd = peer_;
        peer_ = -1;
        return fd;
    }
    void in_background(std::function<void()> work) { worker_ = std::thread(std::move(work)); }
    void join() {
        if (worker_.joinable()) worker_.join();
    }

private:
    test_support::LoopbackListener listener_;
    int peer_ = -1;
    std::string service_;
    std::thread worker_;
};

std::vector<line_points> make_lines(uint32_t count) {
    std::vector<line_points> lines(count);
    for (uint32_t i = 0; i < count; ++i) {
        for (unsigned j = 0; j < 16; ++j) lines[i].bytes[j] = static_cast<unsigned char>(i * 16 + j + 1);
    }
    return lines;
}

// Each call on a link that is closed or was never opened fails at once with that call's own message.
struct dead_link_call {
    const char* name;
    std::function<bool(socket_handle&)> call;
    const char* message;
};

const std::vector<dead_link_call>& dead_link_calls() {
    static const std::vector<dead_link_call> calls = {
        {"get_image_by_socket",
         [](socket_handle& s) {
             bytes image(image_size);
             return get_image_by_socket(s, image.data(), image_width, image_height, waiting);
         },
         "Error while reading. bytes=-1\n"},
        {"send_lines",
         [](socket_handle& s) {
             auto lines = make_lines(3);
             return send_lines(s, lines.data(), 3, waiting);
         },
         "Error while sending number of lines\n"},
        {"send_lines of 0", [](socket_handle& s) { return send_lines(s, nullptr, 0, waiting); },
         "Error while sending number of lines\n"},
        {"send_duration", [](socket_handle& s) { return send_duration(s, 0.5, waiting); },
         "Error while sending duration\n"},
        {"send_image",
         [](socket_handle& s) {
             const uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};
             return send_image(s, pixels, 3, 2, waiting);
         },
         "Error while sending number of bytes\n"},
    };
    return calls;
}

void expect_dead_link(socket_handle& sock, const std::string& context) {
    for (const auto& c : dead_link_calls()) {
        testing::internal::CaptureStdout();
        const bool ok = c.call(sock);
        EXPECT_FALSE(ok) << context << ": " << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << context << ": " << c.name;
        EXPECT_EQ(sock, invalid_socket) << context << ": " << c.name;
    }
    // An empty image needs no socket.
    EXPECT_TRUE(get_image_by_socket(sock, nullptr, 0, 240, waiting)) << context;
}

TEST(client_link, reassembles_images_from_any_chunking) {
    struct Case {
        const char* name;
        std::vector<size_t> pieces;  // sizes of the server's sends
        unsigned images;             // images in those sends, back to back
    };
    const Case cases[] = {
        {"76800 in one piece", {76800}, 1},
        {"1 + 76799", {1, 76799}, 1},
        {"768 x 100", std::vector<size_t>(100, 768), 1},
        {"two images in one send", {2 * 76800}, 2},
        {"two images split across the boundary", {76799, 2, 76799}, 2},
    };
    for (const Case& c : cases) {
        loopback_server server;
        client_handler link("reception0", image_client_host, server.service());
        ASSERT_EQ(link.error, 0) << c.name;
        const int peer = server.accept_peer();

        bytes stream;
        std::vector<bytes> images;
        for (unsigned i = 0; i < c.images; ++i) {
            images.push_back(make_image(i));
            stream.insert(stream.end(), images.back().begin(), images.back().end());
        }
        server.in_background([&] {
            size_t at = 0;
            for (size_t piece : c.pieces) {
                send_all(peer, stream.data() + at, piece);
                at += piece;
            }
        });

        for (unsigned i = 0; i < c.images; ++i) {
            // The guard after the image must stay untouched: the call never reads past one image.
            bytes buffer(image_size + 64, 0xEE);
            testing::internal::CaptureStdout();
            EXPECT_TRUE(get_image_by_socket(link.sock, buffer.data(), image_width, image_height, waiting))
                << c.name << " image " << i;
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
            EXPECT_TRUE(std::equal(images[i].begin(), images[i].end(), buffer.begin()))
                << c.name << " image " << i;
            EXPECT_TRUE(std::all_of(buffer.begin() + image_size, buffer.end(),
                                    [](unsigned char b) { return b == 0xEE; }))
                << c.name << " image " << i;
        }
        server.join();
        EXPECT_NE(link.sock, invalid_socket) << c.name;
    }
}

TEST(client_link, incomplete_image_fails_and_closes_the_link) {
    struct Case {
        const char* name;
        size_t sent;  // bytes of the image before the client goes
        bool reset;   // the client resets the connection instead of closing it
        const char* message;
    };
    const Case cases[] = {
        {"closed before any byte", 0, false, "Error while reading. bytes=0\n"},
        {"closed mid-image", 1000, false, "Error while reading. bytes=0\n"},
        {"closed one byte short", 76799, false, "Error while reading. bytes=0\n"},
        {"reset mid-image", 1000, true, "Error while reading. bytes=-1\n"},
    };
    for (const Case& c : cases) {
        loopback_server server;
        client_handler link("reception0", image_client_host, server.service());
        ASSERT_EQ(link.error, 0) << c.name;
        server.accept_peer();
        const bytes image = make_image(7);
        server.in_background([&] {
            const int peer = server.release_peer();
            send_all(peer, image.data(), c.sent);
            if (c.reset)
                close_with_reset(peer);
            else
                ::close(peer);
        });
        bytes buffer(image_size);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(get_image_by_socket(link.sock, buffer.data(), image_width, image_height, waiting))
            << c.name;
        const std::string out = testing::internal::GetCapturedStdout();
        server.join();
        EXPECT_EQ(out, c.message) << c.name;
        EXPECT_EQ(link.error, 0) << c.name;
        expect_dead_link(link.sock, c.name);
    }
}

TEST(client_link, absent_client_or_unknown_service_leaves_the_link_failed) {
    struct Case {
        const char* name;
        std::string service;
        std::function<std::string(int error)> message;
    };
    const Case cases[] = {
        {"nothing listening", test_support::unused_loopback_service(),
         [](int) { return std::string("display0 is unable to connect to server!\n"); }},
        {"unknown service", "no-such-ombrix-service",
         [](int error) { return "display0 getaddrinfo failed with error: " + std::to_string(error) + "\n"; }},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        client_handler link("display0", image_client_host, c.service.c_str());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(link.error, 0) << c.name;
        EXPECT_EQ(out, c.message(link.error)) << c.name;
        EXPECT_EQ(link.sock, invalid_socket) << c.name;
        expect_dead_link(link.sock, c.name);
    }
}

TEST(client_link, sends_little_endian_fields_in_order) {
    const auto three = make_lines(3);
    const auto many = make_lines(258);
    struct Case {
        const char* name;
        std::function<bool(socket_handle&)> send;
        bytes expected;
    };
    auto records = [](const std::vector<line_points>& lines) {
        bytes out;
        for (const auto& l : lines) out.insert(out.end(), l.bytes, l.bytes + 16);
        return out;
    };
    auto join = [](bytes a, const bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The double's bytes come from Python's struct.pack('<d', value).
    const Case cases[] = {
        {"empty line block", [](socket_handle& s) { return send_lines(s, nullptr, 0, waiting); },
         from_hex("00000000")},
        {"three records", [&](socket_handle& s) { return send_lines(s, three.data(), 3, waiting); },
         join(from_hex("03000000"), records(three))},
        {"count above one byte", [&](socket_handle& s) { return send_lines(s, many.data(), 258, waiting); },
         join(from_hex("02010000"), records(many))},
        {"duration 0.0125 s", [](socket_handle& s) { return send_duration(s, 0.0125, waiting); },
         from_hex("9a9999999999893f")},
        {"a frame: block then duration",
         [&](socket_handle& s) {
             return send_lines(s, three.data(), 3, waiting) && send_duration(s, 0.002, waiting);
         },
         join(join(from_hex("03000000"), records(three)), from_hex("fca9f1d24d62603f"))},
        {"image with size",
         [](socket_handle& s) {
             const uint8_t pixels[6] = {10, 20, 30, 40, 50, 60};
             return send_image(s, pixels, 3, 2, waiting);
         },
         from_hex("060000000a141e28323c")},
        {"empty image with size", [](socket_handle& s) { return send_image(s, nullptr, 0, 240, waiting); },
         from_hex("00000000")},
    };
    for (const Case& c : cases) {
        loopback_server server;
        bytes received;
        {
            client_handler link("display0", image_client_host, server.service());
            ASSERT_EQ(link.error, 0) << c.name;
            const int peer = server.accept_peer();
            server.in_background([&received, peer] { received = read_until_eof(peer); });
            testing::internal::CaptureStdout();
            EXPECT_TRUE(c.send(link.sock)) << c.name;
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
        }  // the link's end is the client's end of stream
        server.join();
        EXPECT_EQ(to_hex(received), to_hex(c.expected)) << c.name;
    }
}

TEST(client_link, peer_gone_while_sending_fails_without_killing_the_process) {
    // A send to a peer that went away raises SIGPIPE unless the send asks not to: keep the default action,
    // which would end this test program.
    signal(SIGPIPE, SIG_DFL);
    struct Case {
        const char* name;
        bool reset;
    };
    const Case cases[] = {{"peer reset", true}, {"peer closed", false}};
    const auto lines = make_lines(1000);
    for (const Case& c : cases) {
        loopback_server server;
        client_handler link("display0", image_client_host, server.service());
        ASSERT_EQ(link.error, 0) << c.name;
        server.accept_peer();
        const int peer = server.release_peer();
        if (c.reset)
            close_with_reset(peer);
        else
            ::close(peer);

        testing::internal::CaptureStdout();
        int sends = 0;
        while (sends < 1000 && send_lines(link.sock, lines.data(), 1000, waiting)) ++sends;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_LT(sends, 1000) << c.name << ": sends to a gone peer never failed";
        EXPECT_TRUE(out == "Error while sending number of lines\n" || out == "Error while sending points\n")
            << c.name << ": " << out;
        EXPECT_EQ(link.sock, invalid_socket) << c.name;
        expect_dead_link(link.sock, c.name);
    }
}

// How a link call that has to wait for the client ends.
enum class call_kind { send, receive };
enum class outcome { complete, stopped };

// One call that has to wait for the client, in a child process (see below): the client moves half the data
// at once and, when `client_after_ms` is not negative, the rest that long after the call began to wait; with
// `stop`, a stop is requested once the call waits. Exits with 0 when the call ended as `expected` says,
// otherwise prints what differed and exits with 1.
void waiting_call(call_kind kind, int client_after_ms, bool stop, outcome expected) {
    using clock = std::chrono::steady_clock;
    // A call that never returns ends the child.
    alarm(20);
    loopback_server server;
    client_handler link("display0", image_client_host, server.service());
    // A small send buffer fills at once.
    const int small = 4096;
    setsockopt(link.sock, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    const int peer = server.accept_peer();
    const uint32_t count = 1u << 16;  // 1 MiB of records, far more than the buffers hold
    const auto lines = make_lines(count);
    const bytes image = make_image(5);
    if (kind == call_kind::receive) send_all(peer, image.data(), image_size / 2);

    const pid_t caller = test_support::current_thread_id();
    std::atomic<bool> calling{false};
    size_t received = 0;
    std::thread client([&] {
        while (!calling.load()) std::this_thread::yield();
        if (!test_support::sleeps_before(caller, clock::now() + std::chrono::seconds(10))) return;
        if (stop) notify_global_stop();
        if (client_after_ms < 0) return;
        // The pause itself is the case: a client busy elsewhere for a while.
        std::this_thread::sleep_for(std::chrono::milliseconds(client_after_ms));
        if (kind == call_kind::send) {
            received = read_until_eof(peer).size();
        } else {
            send_all(peer, image.data() + image_size / 2, image_size - image_size / 2);
        }
    });
    testing::internal::CaptureStdout();
    calling = true;
    const clock::time_point began = clock::now();
    bool complete = false;
    bool stopped = false;
    bytes buffer(image_size);
    try {
        complete = kind == call_kind::send
                       ? send_lines(link.sock, lines.data(), count, waiting)
                       : get_image_by_socket(link.sock, buffer.data(), image_width, image_height, waiting);
    } catch (const link_stopped&) {
        stopped = true;
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - began);
    const std::string out = testing::internal::GetCapturedStdout();
    const bool open = link.sock != invalid_socket;
    // The reader's end of stream.
    if (open) ::shutdown(link.sock, SHUT_WR);
    client.join();

    std::string differs;
    if (!out.empty()) differs += "printed '" + out + "'; ";
    if (!open) differs += "link closed; ";
    if (expected == outcome::complete) {
        if (!complete) differs += stopped ? "stopped; " : "failed; ";
        if (kind == call_kind::send && received != 4 + size_t{count} * 16) {
            differs += "received " + std::to_string(received) + "; ";
        }
        if (kind == call_kind::receive && buffer != image) differs += "wrong image; ";
        if (took.count() < client_after_ms) differs += "took " + std::to_string(took.count()) + " ms; ";
    } else {
        if (!stopped) differs += complete ? "completed; " : "failed; ";
        // The stop ends the wait at once.
        if (took >= std::chrono::seconds(1)) differs += "took " + std::to_string(took.count()) + " ms; ";
    }
    fprintf(stderr, "%s", differs.c_str());
    exit(differs.empty() ? 0 : 1);
}

// A client that takes long to make room or to send the rest of an image: the call waits as long as the
// connection is open, with no limit of its own, and then completes; a stop requested while the call waits
// ends the wait at once with link_stopped, printing nothing and leaving the link open. Each case runs in a
// child process: the stop is process-wide and never withdrawn.
TEST(client_link_waiting, waits_for_the_client_until_a_stop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        call_kind kind;
        int client_after_ms;  // -1: never
        bool stop;
        outcome expected;
    };
    const Case cases[] = {
        // Longer than any send limit the link ever had.
        {"client reads again after 6 s", call_kind::send, 6000, false, outcome::complete},
        {"client sends the rest of the image after 1 s", call_kind::receive, 1000, false, outcome::complete},
        {"stop while the send waits for room", call_kind::send, -1, true, outcome::stopped},
        {"stop while the receive waits for the image", call_kind::receive, -1, true, outcome::stopped},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(waiting_call(c.kind, c.client_after_ms, c.stop, c.expected), testing::ExitedWithCode(0),
                    "^$")
            << c.name;
    }
}

// Signals that interrupt the link's blocking calls.
std::atomic<int> interruptions{0};

void count_interruption(int) { ++interruptions; }

// The thread doing one blocking link call, as the signalling side sees it.
struct blocking_call {
    std::atomic<pid_t> tid{0};
    std::atomic<bool> done{false};
};

// Waits until the call sleeps in the kernel, or has returned (a call that gave up must not hang the test).
void wait_until_blocked(const blocking_call& call) {
    while (call.tid.load() == 0) std::this_thread::yield();
    while (!call.done.load() && test_support::thread_state(call.tid.load()) != 'S') std::this_thread::yield();
}

// Interrupts the blocked call once and waits until it is blocked again.
void interrupt(std::thread& thread, const blocking_call& call) {
    if (call.done.load()) return;
    const int before = interruptions.load();
    pthread_kill(thread.native_handle(), SIGUSR1);
    while (interruptions.load() == before) std::this_thread::yield();
    wait_until_blocked(call);
}

class client_link_interrupted : public testing::Test {
protected:
    void SetUp() override {
        struct sigaction action {};
        action.sa_handler = count_interruption;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: blocking socket calls return EINTR
        sigaction(SIGUSR1, &action, &saved_);
    }
    void TearDown() override { sigaction(SIGUSR1, &saved_, nullptr); }

private:
    struct sigaction saved_ {};
};

TEST_F(client_link_interrupted, receive_goes_on_after_a_signal) {
    loopback_server server;
    client_handler link("reception0", image_client_host, server.service());
    ASSERT_EQ(link.error, 0);
    const int peer = server.accept_peer();
    const bytes image = make_image(3);
    bytes buffer(image_size);

    blocking_call call;
    bool ok = false;
    std::thread receiver([&] {
        call.tid = test_support::current_thread_id();
        ok = get_image_by_socket(link.sock, buffer.data(), image_width, image_height, waiting);
        call.done = true;
    });
    send_all(peer, image.data(), image_size / 2);
    wait_until_blocked(call);
    interrupt(receiver, call);
    send_all(peer, image.data() + image_size / 2, image_size - image_size / 2);
    receiver.join();

    EXPECT_TRUE(ok) << "a signal was taken for a lost link";
    EXPECT_EQ(buffer, image);
    EXPECT_NE(link.sock, invalid_socket);
}

TEST_F(client_link_interrupted, send_goes_on_after_a_signal) {
    loopback_server server;
    client_handler link("display0", image_client_host, server.service());
    ASSERT_EQ(link.error, 0);
    const int peer = server.accept_peer();
    // Far more than the socket buffers hold, so the send blocks until the server reads.
    const uint32_t count = 1u << 20;
    const auto lines = make_lines(count);

    blocking_call call;
    bool ok = false;
    std::thread sender([&] {
        call.tid = test_support::current_thread_id();
        ok = send_lines(link.sock, lines.data(), count, waiting);
        call.done = true;
    });
    wait_until_blocked(call);
    // The first signal ends the blocked send short; the second hits a send that has moved no byte yet, which
    // is the one that reports EINTR.
    interrupt(sender, call);
    interrupt(sender, call);
    bytes received;
    std::thread reader([&] { received = read_until_eof(peer); });
    sender.join();
    if (link.sock != invalid_socket) ::shutdown(link.sock, SHUT_WR);
    reader.join();

    EXPECT_TRUE(ok) << "a signal was taken for a lost link";
    ASSERT_EQ(received.size(), 4 + size_t{count} * 16);
    EXPECT_EQ(to_hex(bytes(received.begin(), received.begin() + 4)), "00001000");
    EXPECT_EQ(std::memcmp(received.data() + 4, lines.data(), size_t{count} * 16), 0);
}

}  // namespace
