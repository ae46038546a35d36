#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <cerrno>
#include <mutex>
#include <streambuf>
#include <string>

namespace parvex {

namespace detail {

// Owns the stream buffer's own event loop; a base so that it is built before the socket base that uses it.
class socket_streambuf_io_context {
protected:
    boost::asio::io_context streambuf_io_context_;
};

}  // namespace detail

// A stream buffer that is also the connected socket. Receive and send are plain blocking socket calls on the
// calling thread with disjoint get and put areas, so one thread can wait in a receive while another sends.
template <typename Protocol, typename Timer = boost::asio::deadline_timer>
class duplex_socket_streambuf : public std::streambuf,
                                private detail::socket_streambuf_io_context,
                                public Protocol::socket {
public:
    using socket_type = typename Protocol::socket;
    using duration_type = typename Timer::duration_type;

    enum class timeout_state { no_timer, pending, expired };

    duplex_socket_streambuf() : socket_type(streambuf_io_context_), timer_(streambuf_io_context_) {
        init_buffers();
    }

    ~duplex_socket_streambuf() override {
        if (pptr() != pbase()) overflow(traits_type::eof());
        boost::system::error_code ignored;
        timer_.cancel(ignored);
        if (socket_type::is_open()) socket_type::close(ignored);
    }

    duplex_socket_streambuf(const duplex_socket_streambuf&) = delete;
    duplex_socket_streambuf& operator=(const duplex_socket_streambuf&) = delete;

    // Resolves and connects; the outcome is in error().
    duplex_socket_streambuf* connect(const std::string& host, const std::string& service) {
        init_buffers();
        boost::system::error_code ignored;
        socket_type::close(ignored);
        typename Protocol::resolver resolver(streambuf_io_context_);
        boost::system::error_code ec;
        auto endpoints = resolver.resolve(host, service, Protocol::resolver::address_configured, ec);
        if (ec) {
            set_error(ec);
            return nullptr;
        }
        return resolve_and_connect(endpoints) ? this : nullptr;
    }

    // Flushes, shuts the connection down and closes the socket; null when the close failed.
    duplex_socket_streambuf* close() {
        sync();
        shutdown_connection();
        boost::system::error_code ec;
        socket_type::close(ec);
        set_error(ec);
        if (ec) return nullptr;
        init_buffers();
        return this;
    }

    // Ends both directions without closing the descriptor: a receive or send blocked in another thread
    // returns at once. Closing alone does not wake a blocked receive on Linux, and closing a descriptor that
    // another thread still uses could hit a reused descriptor.
    void shutdown_connection() {
        if (socket_type::is_open()) ::shutdown(socket_type::native_handle(), SHUT_RDWR);
    }

    // The received bytes not yet taken, for a reader that decodes in place; take() consumes them.
    const char* received_data() const { return gptr(); }
    std::size_t received_size() const { return static_cast<std::size_t>(egptr() - gptr()); }
    void take(std::size_t n) { gbump(static_cast<int>(n)); }

    // Whether a receive would return without blocking (bytes, the end of the connection or an error) within
    // `timeout_ms` (negative: no limit). Received bytes not yet taken count.
    bool wait_readable(int timeout_ms) {
        if (gptr() < egptr() || !socket_type::is_open()) return true;
        pollfd p{socket_type::native_handle(), POLLIN, 0};
        const int r = ::poll(&p, 1, timeout_ms);
        return r != 0 && !(r < 0 && errno == EINTR);
    }

    // Receives what has come without waiting, when the get area is empty. True when a receive would not
    // block: bytes are there to take, or the connection ended or failed (the next underflow tells which).
    bool receive_now() {
        if (gptr() < egptr() || !socket_type::is_open()) return true;
        char* const start = get_buffer_ + kPutBack;
        const ssize_t n = ::recv(socket_type::native_handle(), start, kBufferSize - kPutBack, MSG_DONTWAIT);
        if (n > 0) {
            setg(get_buffer_, start, start + n);
            set_error(boost::system::error_code());
            return true;
        }
        return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }

    // Sends what the put area holds, then the `n` bytes at `data` in as few sends as the socket takes; the
    // outcome is also in error().
    bool write_all(const char* data, std::size_t n) {
        if (pptr() != pbase() && traits_type::eq_int_type(overflow(traits_type::eof()), traits_type::eof()))
            return false;
        return send_all(data, n);
    }

    boost::system::error_code error() const {
        std::lock_guard<std::mutex> lock(error_mutex_);
        return error_;
    }

    // Every later receive, send and connect fails with operation-aborted once this has passed.
    void expires_from_now(const duration_type& d) {
        timer_.expires_from_now(d);
        state_ = timeout_state::pending;
        timer_.async_wait([this](const boost::system::error_code& ec) {
            if (!ec) state_ = timeout_state::expired;
        });
    }

    timeout_state state() const { return expired() ? timeout_state::expired : state_; }

protected:
    std::streambuf* setbuf(char* s, std::streamsize n) override {
        if (s == nullptr && n == 0 && pptr() == pbase()) {
            unbuffered_ = true;
            init_buffers();
            return this;
        }
        return nullptr;
    }

    int sync() override {
        return traits_type::eq_int_type(overflow(traits_type::eof()), traits_type::eof()) ? -1 : 0;
    }

    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (expired()) return fail(boost::asio::error::operation_aborted);
        if (!socket_type::is_open()) return fail(boost::asio::error::bad_descriptor);
        char* const start = get_buffer_ + kPutBack;
        for (;;) {
            const ssize_t n = ::recv(socket_type::native_handle(), start, kBufferSize - kPutBack, 0);
            if (n > 0) {
                setg(get_buffer_, start, start + n);
                set_error(boost::system::error_code());
                return traits_type::to_int_type(*start);
            }
            if (n == 0) return fail(boost::asio::error::eof);
            if (errno == EINTR) continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && !socket_type::non_blocking()) {
                if (wait_ready(POLLIN)) continue;
            }
            return fail(boost::system::error_code(errno, boost::system::system_category()));
        }
    }

    int_type overflow(int_type c) override {
        if (unbuffered_) {
            if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
            const char ch = traits_type::to_char_type(c);
            if (!send_all(&ch, 1)) return traits_type::eof();
            return c;
        }
        if (!send_all(pbase(), static_cast<std::size_t>(pptr() - pbase()))) return traits_type::eof();
        setp(put_buffer_, put_buffer_ + kBufferSize);
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }

private:
    static constexpr std::size_t kBufferSize = 512;
    static constexpr std::size_t kPutBack = 8;

    void init_buffers() {
        setg(get_buffer_, get_buffer_ + kPutBack, get_buffer_ + kPutBack);
        if (unbuffered_) {
            setp(nullptr, nullptr);
        } else {
            setp(put_buffer_, put_buffer_ + kBufferSize);
        }
    }

    // The timer's handler runs only while a connect runs the event loop; at other times the deadline is
    // compared directly.
    bool expired() const {
        return state_ == timeout_state::expired ||
               (state_ == timeout_state::pending && Timer::traits_type::now() >= timer_.expires_at());
    }

    void set_error(const boost::system::error_code& ec) {
        std::lock_guard<std::mutex> lock(error_mutex_);
        error_ = ec;
    }

    int_type fail(const boost::system::error_code& ec) {
        set_error(ec);
        return traits_type::eof();
    }

    // Waits until the descriptor is ready. poll rather than select: select cannot watch descriptors numbered
    // FD_SETSIZE or above.
    bool wait_ready(short events) {
        pollfd p{socket_type::native_handle(), events, 0};
        for (;;) {
            const int r = ::poll(&p, 1, -1);
            if (r > 0) return true;
            if (r < 0 && errno == EINTR) continue;
            return false;
        }
    }

    // Sends everything; a send may take only part. MSG_NOSIGNAL: a peer that went away must give an error,
    // not a SIGPIPE that ends the process.
    bool send_all(const char* p, std::size_t n) {
        while (n > 0) {
            if (expired()) {
                fail(boost::asio::error::operation_aborted);
                return false;
            }
            if (!socket_type::is_open()) {
                fail(boost::asio::error::bad_descriptor);
                return false;
            }
            const ssize_t w = ::send(socket_type::native_handle(), p, n, MSG_NOSIGNAL);
            if (w > 0) {
                p += w;
                n -= static_cast<std::size_t>(w);
                continue;
            }
            if (w < 0 && errno == EINTR) continue;
            if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !socket_type::non_blocking()) {
                if (wait_ready(POLLOUT)) continue;
            }
            fail(boost::system::error_code(w < 0 ? errno : EPIPE, boost::system::system_category()));
            return false;
        }
        set_error(boost::system::error_code());
        return true;
    }

    template <typename Endpoints>
    bool resolve_and_connect(const Endpoints& endpoints) {
        boost::system::error_code result = boost::asio::error::host_not_found;
        for (const auto& entry : endpoints) {
            if (!result) break;
            boost::system::error_code ignored;
            socket_type::close(ignored);
            if (expired()) {
                set_error(boost::asio::error::operation_aborted);
                return false;
            }
            if (!socket_type::is_open()) {
                socket_type::open(entry.endpoint().protocol(), result);
                if (result) continue;
            }
            result = boost::asio::error::would_block;
            socket_type::async_connect(entry.endpoint(),
                                       [&result](const boost::system::error_code& ec) { result = ec; });
            streambuf_io_context_.restart();
            while (result == boost::asio::error::would_block) {
                if (streambuf_io_context_.run_one() == 0) break;
                if (expired()) {
                    socket_type::close(ignored);
                }
            }
        }
        set_error(result);
        if (result) {
            boost::system::error_code ignored;
            socket_type::close(ignored);
        }
        return !result;
    }

    char get_buffer_[kBufferSize];
    char put_buffer_[kBufferSize];
    bool unbuffered_ = false;
    mutable std::mutex error_mutex_;  // both directions record their errors
    boost::system::error_code error_;
    Timer timer_;
    timeout_state state_ = timeout_state::no_timer;
};

}  // namespace parvex
