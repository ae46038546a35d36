#pragma once

#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <istream>
#include <ostream>
#include <string>

#include "include/parvex/duplex_socket_streambuf.h"

namespace parvex {

// Closes `socket` if it is open; a failure is printed as a warning, never thrown.
template <typename Socket>
void close_connection(Socket& socket);

// The transport's one TCP connection, as client or server, exposed as an input and an output stream over one
// duplex stream buffer. The connection exists (or, as a client, the attempt is over) when the constructor
// returns.
class stream_provider {
public:
    using socket_streambuf = duplex_socket_streambuf<boost::asio::ip::tcp>;

    // Client: resolves `host` and the service `port` and connects. Server: listens on `listen_address` (the
    // loopback address unless the caller opens it wider) at `port`, a number from 1 to 65535, and waits for
    // the peer, printing a waiting message every `wait_tick`.
    stream_provider(std::string host, std::string port, bool server, std::string listen_address = "127.0.0.1",
                    std::chrono::milliseconds wait_tick = std::chrono::seconds(5));
    virtual ~stream_provider();

    stream_provider(const stream_provider&) = delete;
    stream_provider& operator=(const stream_provider&) = delete;

    // Ends the connection; may be called more than once.
    void close();
    bool is_connected() const;

private:
    void create_server();
    void connect_to_server();
    void async_handle(const boost::system::error_code& ec, boost::system::error_code* out);
    void warn_no_connection();
    void prepare_connection();

    boost::asio::io_context io_context_;
    std::string host;
    std::string port;
    std::string listen_address_;
    boost::asio::ip::tcp::endpoint endpoint_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::deadline_timer timer_;
    boost::posix_time::time_duration wait_tick_;
    socket_streambuf streambuf_;

public:
    std::istream input_stream;
    std::ostream output_stream;
};

}  // namespace parvex
