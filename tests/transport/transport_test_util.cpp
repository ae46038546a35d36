/*
 * Builds, encodes and prints transport messages for the tests, and drives the far end of a
 * loopback connection. A request or response is filled in, wrapped into a tlm_transport, then
 * marshalled either to a string or onto a raw_peer's stream; describe turns a decoded message into
 * text so that tests can compare strings. loopback_link pairs a client-mode provider with a
 * raw_peer, which uses the provider's own stream buffer class on the accepted descriptor.
 */
#include "tests/transport/transport_test_util.h"

#include <sys/socket.h>
#include <sys/syscall.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "include/parvex/avro_marshaller.h"
#include "include/parvex/int_bytes.h"

namespace transport_test {

// Drops every character that is not a hex digit, then pairs the rest across the gaps: "0 00 a"
// gives 00 0a. An odd digit count throws instead of losing a half byte.
std::vector<uint8_t> hex(const std::string& text) {
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    }
    if (digits.size() % 2 != 0) throw std::invalid_argument("odd number of hex digits: " + text);
    for (size_t i = 0; i < digits.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::string to_hex(const std::vector<uint8_t>& bytes) {
    static const char* const digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string to_hex(const std::string& bytes) {
    // Converting char to uint8_t wraps modulo 256, so a negative char such as -1 prints as ff.
    return to_hex(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

parvex::tlm_request make_request(parvex::TLM_COMMAND command, uint64_t address,
                                 std::vector<uint8_t> byte_enable, std::vector<uint8_t> data, uint32_t tag) {
    parvex::tlm_request r{};
    r.command = command;
    parvex::int_to_bytes(address, r.address);
    r.byte_enable = std::move(byte_enable);
    r.data = std::move(data);
    parvex::int_to_bytes(tag, r.tag);
    return r;
}

parvex::tlm_response make_response(parvex::TLM_STATUS status, std::vector<uint8_t> data, uint32_t tag) {
    parvex::tlm_response r{};
    r.status = status;
    r.data = std::move(data);
    parvex::int_to_bytes(tag, r.tag);
    return r;
}

parvex::tlm_transport wrap(const parvex::tlm_request& request) {
    parvex::tlm_transport t;
    t.message.set_tlm_request(request);
    return t;
}

parvex::tlm_transport wrap(const parvex::tlm_response& response) {
    parvex::tlm_transport t;
    t.message.set_tlm_response(response);
    return t;
}

std::string marshal_to_string(const parvex::tlm_transport& message) {
    std::ostringstream out;
    parvex::avro_marshaller<parvex::tlm_transport>().marshal(message, out);
    return out.str();
}

std::string describe(const parvex::tlm_transport& message) {
    std::ostringstream s;
    auto fixed = [](const auto& a) { return to_hex(std::vector<uint8_t>(a.begin(), a.end())); };
    if (const parvex::tlm_request* r = message.message.request_ptr()) {
        // Printed as a number, so a command value outside the enumerators still shows.
        s << "request{command=" << static_cast<int>(r->command) << " address=" << fixed(r->address)
          << " byte_enable=[" << to_hex(r->byte_enable) << "] data=[" << to_hex(r->data)
          << "] reserved=" << fixed(r->reserved) << " tag=" << fixed(r->tag) << "}";
    } else {
        // A message that is not a request is taken to hold a response; the pointer is not checked.
        const parvex::tlm_response& resp = *message.message.response_ptr();
        s << "response{status=" << static_cast<int>(resp.status) << " data=[" << to_hex(resp.data)
          << "] reserved=" << fixed(resp.reserved) << " tag=" << fixed(resp.tag) << "}";
    }
    return s.str();
}

}  // namespace transport_test

#include <dirent.h>
#include <poll.h>

#include <chrono>
#include <thread>

#include "include/parvex/avro_marshaller.h"

namespace transport_test {

// The streams only point at `buf_`, which is declared before them and so outlives them. After
// assign the socket owns `fd` and closes it.
raw_peer::raw_peer(int fd) : in(&buf_), out(&buf_) { buf_.assign(boost::asio::ip::tcp::v4(), fd); }

void raw_peer::send(const parvex::tlm_transport& message) {
    parvex::avro_marshaller<parvex::tlm_transport>().marshal(message, out);
}

void raw_peer::send_bytes(const std::string& bytes) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
}

bool raw_peer::wait_readable(int timeout_ms) {
    // An earlier receive may have pulled in bytes beyond its own message; poll sees only the
    // socket and would miss them.
    if (buf_.in_avail() > 0) return true;
    pollfd p{fd(), POLLIN, 0};
    // A hang-up also counts as readable, so true does not promise data.
    return ::poll(&p, 1, timeout_ms) > 0;
}

// The timeout covers only the start of a message; once something is readable, unmarshal waits for
// the rest without a limit. If decoding throws, `message` may be partly filled.
bool raw_peer::receive(parvex::tlm_transport& message, int timeout_ms) {
    if (!wait_readable(timeout_ms)) return false;
    try {
        parvex::avro_marshaller<parvex::tlm_transport>().unmarshal(message, in);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void raw_peer::shutdown() { buf_.shutdown_connection(); }

void raw_peer::close() { buf_.close(); }

void raw_peer::reset() {
    // Linger switched on with zero seconds makes close send a reset and drop unsent data.
    const linger abort_on_close{1, 0};
    ::setsockopt(fd(), SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
    // Without the stream buffer's shutdown, which would end the connection in order first.
    boost::system::error_code ignored;
    buf_.parvex::stream_provider::socket_streambuf::socket_type::close(ignored);
}

loopback_link::loopback_link() {
    // One thread can do both steps: the kernel completes the connect from the listener's backlog
    // before accept_fd is called. A failed connect does not throw here, so it shows up as a
    // negative descriptor below.
    provider = std::make_unique<parvex::stream_provider>("127.0.0.1", listener.port_text(), false);
    const int fd = listener.accept_fd();
    if (fd < 0) throw std::runtime_error("the provider did not connect");
    peer = std::make_unique<raw_peer>(fd);
}

bool a_thread_waits_in_poll(int bound_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    for (;;) {
        if (DIR* d = ::opendir("/proc/self/task")) {
            bool polling = false;
            while (dirent* e = ::readdir(d)) {
                if (e->d_name[0] == '.') continue;
                std::ifstream file(std::string("/proc/self/task/") + e->d_name + "/syscall");
                long number = -1;
                // The file starts with the number of the system call the thread is blocked in. For
                // a running thread it holds a word instead, so the extraction fails and the thread
                // is passed over.
                if (file >> number && (number == SYS_poll || number == SYS_ppoll)) polling = true;
            }
            ::closedir(d);
            if (polling) return true;
        }
        // Tested after the scan, so even a bound of 0 looks once.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace transport_test
