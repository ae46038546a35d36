#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "include/parvex/tlm_transport.h"

namespace transport_test {

// "00 0a ff" -> bytes; spaces and '|' are ignored.
std::vector<uint8_t> hex(const std::string& text);
std::string to_hex(const std::vector<uint8_t>& bytes);
std::string to_hex(const std::string& bytes);

parvex::tlm_request make_request(parvex::TLM_COMMAND command, uint64_t address,
                                 std::vector<uint8_t> byte_enable, std::vector<uint8_t> data, uint32_t tag);
parvex::tlm_response make_response(parvex::TLM_STATUS status, std::vector<uint8_t> data, uint32_t tag);

parvex::tlm_transport wrap(const parvex::tlm_request& request);
parvex::tlm_transport wrap(const parvex::tlm_response& response);

// The bytes the marshaller writes for one message.
std::string marshal_to_string(const parvex::tlm_transport& message);

// Field-by-field description, for readable failure messages and comparisons.
std::string describe(const parvex::tlm_transport& message);

}  // namespace transport_test

#include <istream>
#include <memory>
#include <ostream>

#include "include/parvex/stream_provider.h"
#include "tests/support/loopback_listener.h"

namespace transport_test {

using raw_listener = test_support::LoopbackListener;

// The far end of a connection, driven by the test: whole messages or raw bytes.
class raw_peer {
public:
    explicit raw_peer(int fd);  // takes the descriptor over
    void send(const parvex::tlm_transport& message);
    void send_bytes(const std::string& bytes);
    // One whole message, or false when none began within `timeout_ms` (or the link ended).
    bool receive(parvex::tlm_transport& message, int timeout_ms = 5000);
    bool wait_readable(int timeout_ms);
    void shutdown();
    void close();
    // Closes so that the connection is reset, as a close with received bytes unread does.
    void reset();
    int fd() { return static_cast<int>(buf_.native_handle()); }

private:
    parvex::stream_provider::socket_streambuf buf_;

public:
    std::istream in;
    std::ostream out;
};

// A provider connected as a client to a raw peer.
struct loopback_link {
    loopback_link();
    raw_listener listener;
    std::unique_ptr<parvex::stream_provider> provider;
    std::unique_ptr<raw_peer> peer;
};

// Whether a thread of this process comes to wait in poll (for bytes on a connection) within `bound_ms`.
bool a_thread_waits_in_poll(int bound_ms = 5000);


}  // namespace transport_test
