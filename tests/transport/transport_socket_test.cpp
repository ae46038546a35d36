// The connection: the stream buffer over a real loopback socket, and the provider as client and server.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "include/parvex/avro_marshaller.h"
#include "include/parvex/stream_provider.h"
#include "tests/support/loopback_listener.h"
#include "tests/transport/transport_test_util.h"

using parvex::TLM_COMMAND;
using parvex::TLM_STATUS;
using parvex::tlm_transport;
using transport_test::describe;
using transport_test::loopback_link;
using transport_test::make_request;
using transport_test::make_response;
using transport_test::marshal_to_string;
using transport_test::raw_listener;
using transport_test::wrap;

namespace {

std::vector<tlm_transport> sample_messages() {
    // The 5000-byte payload is longer than the largest 4096-byte piece, so it spans at least two
    // sends at every piece size. Byte i holds i mod 256 (byte 257 is 1), so lost or swapped bytes
    // change the described text.
    std::vector<uint8_t> big(5000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i);
    return {
        wrap(make_request(TLM_COMMAND::READ, 0xA4000000, {}, {0, 0, 0, 0}, 7)),
        wrap(make_response(TLM_STATUS::OK, {0x78, 0x56, 0x34, 0x12}, 7)),
        wrap(make_request(TLM_COMMAND::WRITE, 0x10000000, {0xFF, 0, 0xFF, 0}, big, 0)),
        wrap(make_response(TLM_STATUS::ERROR, {}, 0xFFFFFFFFu)),
        wrap(make_request(TLM_COMMAND::READ, 0, {}, std::vector<uint8_t>(100, 0xAB), 2)),
    };
}

// Sends consecutive slices, the last one possibly shorter: 10 bytes in pieces of 7 go out as 7 and
// 3. MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end the
// test process. A failed assertion leaves only this helper, not the test that called it.
void send_in_pieces(int fd, const std::string& bytes, size_t piece) {
    for (size_t at = 0; at < bytes.size(); at += piece) {
        const size_t n = std::min(piece, bytes.size() - at);
        ASSERT_EQ(::send(fd, bytes.data() + at, n, MSG_NOSIGNAL), static_cast<ssize_t>(n));
    }
}

// Bytes that can be read from `fd` right now, waiting at most `timeout_ms` for the first.
std::string read_available(int fd, int timeout_ms) {
    std::string out;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return out;
    char buf[4096];
    for (;;) {
        // MSG_DONTWAIT ends the loop once the queue is drained, where a blocking receive would
        // hang. A closed peer ends it too, so an empty result means either silence or end of
        // connection.
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// Gathers until `count` bytes are there or the time is up, so the result can be shorter. It can
// also be longer, since read_available takes whatever has arrived; callers compare the result and
// so notice surplus bytes.
std::string read_exactly(int fd, size_t count, int timeout_ms) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
        out += read_available(fd, 100);
    }
    return out;
}

// The listener is a local, destroyed on return, so the caller gets a port number that was just
// valid and that this helper no longer holds.
uint16_t unused_port() {
    raw_listener l;
    return l.port();
}

}  // namespace

// Whatever the socket delivers per receive, the messages come out whole and in order, and unmarshal takes no
// byte of what follows.
TEST(SocketStream, PiecesDecodeIntactAndInOrder) {
    loopback_link link;
    const std::vector<tlm_transport> messages = sample_messages();
    std::string bytes;
    for (const tlm_transport& m : messages) bytes += marshal_to_string(m);
    // Trailing bytes that belong to no message: an unmarshal that read too far would leave fewer
    // than these three for the read below.
    bytes += "XYZ";
    // All five rounds share one connection, so a byte left over or taken too early in one round
    // would also upset the next.
    for (size_t piece : {1u, 2u, 3u, 7u, 4096u}) {
        // Sending runs beside the decoding so that unmarshal can meet half-arrived messages.
        // Sending everything first would let the socket join the pieces and hide their size.
        std::thread sender([&] { send_in_pieces(link.peer->fd(), bytes, piece); });
        for (size_t i = 0; i < messages.size(); ++i) {
            tlm_transport got;
            parvex::avro_marshaller<tlm_transport>().unmarshal(got, link.provider->input_stream);
            EXPECT_EQ(describe(got), describe(messages[i])) << "piece " << piece << ", message " << i;
        }
        char tail[3] = {};
        link.provider->input_stream.read(tail, 3);
        EXPECT_EQ(std::string(tail, 3), "XYZ") << "piece " << piece;
        // Joined before the next round, so bytes of two senders never mix and `piece` outlives the
        // lambda that refers to it.
        sender.join();
    }
}

// The put buffer is 512 bytes: a full buffer goes out at once, the rest at the flush.
TEST(SocketStream, FullPutBufferGoesOutThenTheRestAtFlush) {
    loopback_link link;
    const std::string data(1000, 'q');
    link.provider->output_stream.write(data.data(), static_cast<std::streamsize>(data.size()));
    EXPECT_EQ(read_available(link.peer->fd(), 2000).size(), 512u);
    // The other 488 of the 1000 bytes must still be held back; 50 ms of silence is taken as the
    // sign of that.
    EXPECT_EQ(read_available(link.peer->fd(), 50).size(), 0u);
    link.provider->output_stream.flush();
    EXPECT_EQ(read_exactly(link.peer->fd(), 488, 2000).size(), 488u);
}

TEST(SocketStream, PeerCloseIsEndOfFile) {
    loopback_link link;
    link.peer->send_bytes("ab");
    link.peer->close();
    char two[2];
    link.provider->input_stream.read(two, 2);
    // Reading exactly the bytes that were sent leaves the stream good; only the next read, which
    // finds nothing more, meets the end.
    EXPECT_TRUE(link.provider->input_stream.good());
    EXPECT_EQ(link.provider->input_stream.get(), std::char_traits<char>::eof());
}

TEST(SocketStream, CloseTwiceAndReadAfterClose) {
    loopback_link link;
    // Captured to show that neither close prints anything, the repeated one included.
    testing::internal::CaptureStdout();
    link.provider->close();
    link.provider->close();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(link.provider->is_connected());
    EXPECT_EQ(link.provider->input_stream.get(), std::char_traits<char>::eof());
    // The peer saw the connection end.
    EXPECT_EQ(read_available(link.peer->fd(), 2000), "");
}

TEST(StreamProvider, ClientConnectFailureIsReported) {
    const std::string port = std::to_string(unused_port());
    testing::internal::CaptureStdout();
    // A failed client connect is printed and the constructor returns normally, while the
    // server-mode failures below throw. The capture must start first because the message is
    // written during construction.
    parvex::stream_provider provider("127.0.0.1", port, false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(provider.is_connected());
    EXPECT_EQ(
        out, "ERROR: HW simulation could not connect to QEMU (127.0.0.1:" + port + "): Connection refused\n");
    EXPECT_EQ(provider.input_stream.get(), std::char_traits<char>::eof());
}

TEST(StreamProvider, ServerRefusesPortsThatAreNotNumbersInRange) {
    // 0 and 65536 lie just outside the range on either side. "12x" and " 80" are texts that
    // std::stoi would accept as 12 and 80, so the check has to cover the whole text and not just a
    // numeric prefix.
    for (const char* port : {"", "abc", "0", "65536", "99999", "12x", "-5", " 80", "100000"}) {
        try {
            parvex::stream_provider provider("127.0.0.1", port, true);
            // ADD_FAILURE rather than FAIL, so that one accepted port does not keep the remaining
            // ones from being tried.
            ADD_FAILURE() << "accepted port \"" << port << "\"";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid port \"") + port +
                                                 "\" for the simulation server: a number from 1 to 65535 is "
                                                 "required\n");
        }
    }
}

TEST(StreamProvider, ServerBindFailureText) {
    // Stays in scope for the whole test, so the port is still held when the provider tries to bind
    // it.
    raw_listener taken;
    const std::string port = taken.port_text();
    try {
        parvex::stream_provider provider("127.0.0.1", port, true);
        FAIL() << "bound a port in use";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(
            std::string(e.what()),
            "Error while creating simulation server on port " + port +
                ":\n\"bind: Address already in use\"\n"
                "This error is often caused by the port in question already being used by another server.\n"
                "In that case, 1) consider killing the server in question, or 2) in the Project Explorer,\n"
                "consider editing the \"port\" property of the CPU(s) running Linux.\n");
    }
}

namespace {

// Connects to the server-mode provider once it listens, after `after` (the waiting messages need time to
// appear; nothing else to wait for).
std::thread connect_later(const std::string& port, std::chrono::milliseconds after, int* fd_out) {
    // `port` is copied because the thread can outlive the caller's string. `fd_out` must stay
    // valid until the join, and callers read it only after that. It is written only on success, so
    // a caller's initial -1 still standing means that no connection was made within the 10
    // seconds.
    return std::thread([port, after, fd_out] {
        std::this_thread::sleep_for(after);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            // A fresh socket for each attempt, since the state of a socket after a failed connect
            // is unspecified.
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                *fd_out = fd;
                return;
            }
            ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
}

}  // namespace

// Waiting messages: the first form once per process, then the short form on every tick; a restart on the
// same port right after binds again (address reuse).
TEST(StreamProvider, ServerWaitsWithMessagesAndAccepts) {
    using std::chrono::milliseconds;
    // The port nothing listens on now, for both rounds.
    const std::string port = test_support::unused_loopback_service();
    const std::string prefix = "(localhost:" + port + ")";
    for (int round = 0; round < 2; ++round) {
        int fd = -1;
        // The client starts only after 130 ms against a 50 ms tick, so at least two ticks pass
        // first: enough in round 0 for the first form and then the short one.
        std::thread client = connect_later(port, milliseconds(130), &fd);
        testing::internal::CaptureStdout();
        {
            // The provider goes away at the end of this block, before the client's descriptor is
            // closed. Its side therefore ends the connection first and keeps the port in
            // TIME_WAIT, the state in which the second round's bind needs address reuse.
            parvex::stream_provider provider("localhost", port, true, "127.0.0.1", milliseconds(50));
            // Joining also makes the thread's write to `fd` visible here.
            client.join();
            ASSERT_GE(fd, 0);
            // The connection works both ways.
            ASSERT_EQ(::send(fd, "hi", 2, 0), 2);
            char two[2];
            provider.input_stream.read(two, 2);
            EXPECT_EQ(std::string(two, 2), "hi");
            // Two bytes do not fill the put buffer, so without the flush they would not reach the
            // client.
            provider.output_stream << "ok" << std::flush;
            EXPECT_EQ(read_exactly(fd, 2, 2000), "ok");
        }
        const std::string out = testing::internal::GetCapturedStdout();
        ::close(fd);
        const std::string first = "INFO: QEMU " + prefix + " waiting for HW simulation to start\n";
        const std::string connected = "INFO: HW simulation connected to QEMU " + prefix + "\n";
        // Both ways are checked: round 0 must begin with the first form, round 1 must not. This
        // relies on no earlier server in the process having waited long enough to print it.
        EXPECT_EQ(out.find(first) == 0, round == 0) << out;
        EXPECT_NE(out.find("INFO: QEMU still waiting\n"), std::string::npos) << out;
        // The connected line must be the very last output: a match at the end leaves exactly its
        // own length after its start.
        EXPECT_EQ(out.size() - out.rfind(connected), connected.size()) << out;
    }
}

// Once its peer is connected the server listens no more: a later client is refused at once, and the peer's
// connection goes on.
TEST(StreamProvider, ServerRefusesLaterClients) {
    const std::string port = test_support::unused_loopback_service();
    int fd = -1;
    // With no delay the client may try before the server listens; its 5 ms retries cover that.
    std::thread client = connect_later(port, std::chrono::milliseconds(0), &fd);
    testing::internal::CaptureStdout();
    parvex::stream_provider provider("localhost", port, true);
    client.join();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_GE(fd, 0);
    // An exact match, so the client must get in before the first tick of the default interval; a
    // waiting line would fail the test.
    EXPECT_EQ(out, "INFO: HW simulation connected to QEMU (localhost:" + port + ")\n");

    const int later = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
    // Refusal shows that the listening socket is closed. Were it still open, the kernel could
    // complete this connect from the backlog without any accept.
    EXPECT_EQ(::connect(later, reinterpret_cast<sockaddr*>(&a), sizeof a), -1);
    EXPECT_EQ(errno, ECONNREFUSED);
    ::close(later);

    ASSERT_EQ(::send(fd, "hi", 2, 0), 2);
    char two[2];
    provider.input_stream.read(two, 2);
    EXPECT_EQ(std::string(two, 2), "hi");
    ::close(fd);
}
