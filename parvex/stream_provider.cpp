#include "include/parvex/stream_provider.h"

#include <boost/asio/ip/address_v4.hpp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace parvex {

namespace {

// The port of a server must be a plain decimal number in range; anything else is refused rather than read
// with the C atoi rule (which would turn a typo into "any free port").
unsigned short parse_port(const std::string& text) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
        throw std::runtime_error("Invalid port \"" + text +
                                 "\" for the simulation server: a number from 1 to 65535 is required\n");
    }
    const unsigned long value = std::stoul(text);
    if (value < 1 || value > 65535) {
        throw std::runtime_error("Invalid port \"" + text +
                                 "\" for the simulation server: a number from 1 to 65535 is required\n");
    }
    return static_cast<unsigned short>(value);
}

}  // namespace

template <typename Socket>
void close_connection(Socket& socket) {
    if (!socket.is_open()) return;
    boost::system::error_code ec;
    socket.close(ec);
    if (ec) {
        std::printf("WARNING: Could not close QEMU HW-SW connection due to error %d : %s\n", ec.value(),
                    ec.message().c_str());
    }
}

template void close_connection<boost::asio::ip::tcp::acceptor>(boost::asio::ip::tcp::acceptor&);

stream_provider::stream_provider(std::string host_name, std::string service, bool server,
                                 std::string listen_address, std::chrono::milliseconds wait_tick)
    : host(std::move(host_name)),
      port(std::move(service)),
      listen_address_(std::move(listen_address)),
      acceptor_(io_context_),
      timer_(io_context_),
      wait_tick_(boost::posix_time::milliseconds(wait_tick.count())),
      input_stream(&streambuf_),
      output_stream(&streambuf_) {
    if (server) {
        create_server();
    } else {
        connect_to_server();
    }
}

stream_provider::~stream_provider() { close(); }

void stream_provider::create_server() {
    endpoint_ =
        boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address_v4(listen_address_), parse_port(port));
    acceptor_.open(endpoint_.protocol());
    // A restart right after a previous run must be able to bind again.
    acceptor_.set_option(boost::asio::ip::tcp::acceptor::reuse_address(true));
    try {
        acceptor_.bind(endpoint_);
    } catch (const std::exception& e) {
        throw std::runtime_error(
            "Error while creating simulation server on port " + port + ":\n" + "\"" + e.what() + "\"\n" +
            "This error is often caused by the port in question already being used by another server.\n" +
            "In that case, 1) consider killing the server in question, or 2) in the Project Explorer,\n" +
            "consider editing the \"port\" property of the CPU(s) running Linux.\n");
    }
    acceptor_.listen(boost::asio::socket_base::max_listen_connections);

    boost::system::error_code accepted = boost::asio::error::would_block;
    acceptor_.async_accept(
        static_cast<socket_streambuf::socket_type&>(streambuf_),
        [this, &accepted](const boost::system::error_code& ec) { async_handle(ec, &accepted); });
    timer_.expires_from_now(wait_tick_);
    timer_.async_wait([this](const boost::system::error_code& ec) {
        if (ec != boost::asio::error::operation_aborted) warn_no_connection();
    });
    while (accepted == boost::asio::error::would_block) {
        if (io_context_.run_one() == 0) break;
    }
    // One peer per provider: a later client is refused instead of waiting on a listener nobody accepts on.
    close_connection(acceptor_);
    prepare_connection();
}

void stream_provider::async_handle(const boost::system::error_code& ec, boost::system::error_code* out) {
    if (ec) {
        std::printf("ERROR: QEMU (%s:%s) detected no HW simulation starting\n", host.c_str(), port.c_str());
        std::fflush(stdout);
        std::exit(1);
    }
    std::printf("INFO: HW simulation connected to QEMU (%s:%s)\n", host.c_str(), port.c_str());
    std::fflush(stdout);
    boost::system::error_code ignored;
    timer_.cancel(ignored);
    *out = ec;
}

void stream_provider::warn_no_connection() {
    static bool already_warned = false;
    if (!already_warned) {
        std::printf("INFO: QEMU (%s:%s) waiting for HW simulation to start\n", host.c_str(), port.c_str());
        already_warned = true;
    } else {
        std::printf("INFO: QEMU still waiting\n");
    }
    std::fflush(stdout);
    timer_.expires_from_now(wait_tick_);
    timer_.async_wait([this](const boost::system::error_code& ec) {
        if (ec != boost::asio::error::operation_aborted) warn_no_connection();
    });
}

void stream_provider::connect_to_server() {
    streambuf_.connect(host, port);
    const boost::system::error_code ec = streambuf_.error();
    if (ec) {
        // The run goes on and ends when the first read fails; say why.
        std::printf("ERROR: HW simulation could not connect to QEMU (%s:%s): %s\n", host.c_str(),
                    port.c_str(), ec.message().c_str());
        std::fflush(stdout);
        return;
    }
    prepare_connection();
}

// Asio leaves the descriptor non-blocking after an asynchronous connect or accept; the stream buffer's own
// receive and send are meant to block. TCP_NODELAY: a message split over two sends would otherwise wait for
// the peer's delayed acknowledgement (about 40 ms).
void stream_provider::prepare_connection() {
    if (!streambuf_.is_open()) return;
    boost::system::error_code ignored;
    streambuf_.native_non_blocking(false, ignored);
    streambuf_.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
}

bool stream_provider::is_connected() const { return streambuf_.is_open(); }

void stream_provider::close() {
    close_connection(acceptor_);
    if (streambuf_.is_open()) streambuf_.close();
}

}  // namespace parvex
