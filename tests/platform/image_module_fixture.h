#pragma once

// Small platforms around one image module each: FIFO storages standing in for the software tasks' FIFOs, a
// register file, a recording memory slave standing in for DDR and, for the modules with a link, a loopback
// peer in place of the image client. Each module gets a routing record naming them, installed in the
// configuration index under the module's name.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <systemc>
#include <thread>
#include <vector>

#include "cpp/generic_fifo.h"
#include "cpp/register_file.h"
#include "platform/display0.h"
#include "platform/filtering0.h"
#include "platform/platform_numbers.h"
#include "platform/reception0.h"
#include "tests/support/config_index.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/recording_slave.h"
#include "tests/support/temp_dir.h"

namespace image_test {

enum : unsigned {
    ddr_id = component_id::soc_ddr,
    register_file_id = component_id::register_file0,
};
// Device offset k of the DDR is bus address 0x10000000 + k (its reserved range).
constexpr uint64_t ddr_bus_base = 0x10000000;

using bytes = std::vector<unsigned char>;

// The image client's side of one link: a socket listening on 127.0.0.1 at a port the system picks. The
// module's connect completes through the backlog, so the module is built first and the peer accepts later,
// on its own thread (the module's socket calls block the whole simulation).
class image_client_peer {
public:
    image_client_peer();
    ~image_client_peer();
    image_client_peer(const image_client_peer&) = delete;
    image_client_peer& operator=(const image_client_peer&) = delete;

    const std::string& service() const { return service_; }

    // Accepts the link, sends `data`, then closes the connection.
    void serve(bytes data);
    // Accepts the link and keeps everything received until the module closes it.
    void collect();
    // collect, but it reads nothing until the module's first bytes have come and the kernel's thread
    // `kernel_thread` sleeps: the module then waits for room. saw_wait() tells whether that came within
    // `patience`.
    void collect_late(pid_t kernel_thread);
    bool saw_wait() const;
    // Accepts the link and sends the images, each `pause` after the previous one (the first `pause` after
    // the accept); then keeps the connection open, reading nothing, until finish(). When finish does not
    // come within `patience`, it closes the connection itself, so that a module that holds the kernel for
    // good makes its test fail instead of hang.
    void serve_and_keep_open(std::vector<bytes> images, std::chrono::milliseconds pause);
    // Waits for serve or collect to end, ends serve_and_keep_open; the bytes collect received.
    bytes finish();
    // Whether serve_and_keep_open has sent its images, each byte in the module's socket; waits for that until
    // `deadline`.
    bool sent_before(std::chrono::steady_clock::time_point deadline);
    // Whether serve_and_keep_open ran out of patience.
    bool gave_up() const;

    static constexpr std::chrono::seconds patience{30};

private:
    test_support::LoopbackListener listener_;
    std::string service_;
    std::thread worker_;
    bytes received_;
    mutable std::mutex mutex_;
    std::condition_variable finished_;
    bool finishing_ = false;
    bool sent_ = false;
    bool gave_up_ = false;
    bool saw_wait_ = false;
};

// Blocking word transfers of a software task; call from a thread process.
void put_word(generic_fifo<4u>& fifo, uint32_t word);
uint32_t get_word(generic_fifo<4u>& fifo);

// 32-bit words at a bus address of the recording slave's memory, in host byte order.
void write_words(test_support::RecordingSlave& memory, uint64_t address, const std::vector<int32_t>& words);
std::vector<int32_t> read_words(const test_support::RecordingSlave& memory, uint64_t address, size_t count);

// The routes of one module: FIFO routes to software tasks (width 4), register read routes, device routes of
// width 4. Written as a routing record and installed as the module's entry of the "modules" map.
struct route {
    unsigned destination;
    int port;
};
struct module_routes {
    std::vector<route> reads, writes, register_reads, devices;
};
// Writes the record into `dir` and adds it to `index`.
void add_routes(const test_support::TempDir& dir, const std::string& module, const module_routes& routes,
                test_support::ConfigIndex& index);
// An index of these routes alone, installed in-process.
void install_routes(const test_support::TempDir& dir, const std::string& module, const module_routes& routes);

// The routes the platforms below bind their modules to.
module_routes reception_routes();
module_routes filtering_routes();
module_routes display_routes();

// How a platform's module finds its routing record: installed by the platform as the whole in-process index,
// or already in the index the program loaded (a program that runs the simulator's driver).
enum class routing { installed, from_index };

// reception0 (id 6): reads task 8 on port 0 and task 1 on port 1, writes task 1 on port 0, DDR on port 0.
struct reception_platform {
    explicit reception_platform(const std::string& service, routing how = routing::installed);

    test_support::TempDir dir;
    bool routed;
    generic_fifo<4u> from_start_task{4}, from_buffer_task{4}, to_buffer_task{4};
    test_support::RecordingSlave ddr;
    reception0 module;
};

// filtering0 (id 5): task 1 on FIFO ports 0, task 4 on FIFO ports 1, register file 3 and DDR on ports 0.
struct filtering_platform {
    explicit filtering_platform(routing how = routing::installed);

    test_support::TempDir dir;
    bool routed;
    generic_fifo<4u> from_input_task{4}, to_input_task{4}, from_output_task{4}, to_output_task{4};
    register_file registers{"register_file0"};
    test_support::RecordingSlave ddr;
    filtering0 module;

    void set_register(uint32_t id, uint32_t value);
};

// display0 (id 2): task 7 on FIFO ports 0, register file 3 and DDR on ports 0.
struct display_platform {
    display_platform(const std::string& service, bool verbose, routing how = routing::installed);

    test_support::TempDir dir;
    bool routed;
    generic_fifo<4u> from_line_task{4}, to_line_task{4};
    register_file registers{"register_file0"};
    test_support::RecordingSlave ddr;
    display0 module;

    void set_register(uint32_t id, uint32_t value);
};

}  // namespace image_test
