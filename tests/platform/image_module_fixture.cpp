#include "tests/platform/image_module_fixture.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "tests/support/config_index.h"
#include "tests/support/thread_state.h"

namespace image_test {

namespace {

// FIFO routes get width 4 and is_sw true, register routes width 0 and is_sw false. An empty list
// gives "[]", which is still valid JSON.
std::string routes_json(const std::vector<route>& routes, bool fifo) {
    std::string out = "[";
    for (size_t i = 0; i < routes.size(); ++i) {
        if (i > 0) out += ", ";
        out += "{\"destination_id\": " + std::to_string(routes[i].destination) +
               ", \"port_index\": " + std::to_string(routes[i].port) +
               ", \"data_width\": " + (fifo ? "4" : "0") + ", \"is_sw\": " + (fifo ? "true" : "false") + "}";
    }
    return out + "]";
}

// device_info_id is the list position plus one, so the first device gets 1; the device itself goes
// into device_ids as a one-element array.
std::string devices_json(const std::vector<route>& devices) {
    std::string out = "[";
    for (size_t i = 0; i < devices.size(); ++i) {
        if (i > 0) out += ", ";
        out += "{\"device_info_id\": " + std::to_string(i + 1) +
               ", \"port_index\": " + std::to_string(devices[i].port) +
               ", \"interconnect_width\": 4, \"device_ids\": [" + std::to_string(devices[i].destination) +
               "]}";
    }
    return out + "]";
}

// The result is true even when nothing is installed: it only lets a platform constructor make this
// call while initializing `routed`. Members are initialized in declaration order, so `dir` must be
// declared before `routed`, and `routed` before `module`, for the routes to be in place when the
// module is built.
bool routes_installed(routing how, const test_support::TempDir& dir, const std::string& module,
                      const module_routes& routes) {
    if (how == routing::installed) install_routes(dir, module, routes);
    return true;
}

}  // namespace

// The port text is read from listener_, which must therefore be declared ahead of service_.
image_client_peer::image_client_peer() : service_(listener_.port_text()) {}

image_client_peer::~image_client_peer() { finish(); }

// Start one worker per peer: assigning to worker_ while it is still joinable terminates the
// process. The same holds for the other methods that start one.
void image_client_peer::serve(bytes data) {
    worker_ = std::thread([this, data = std::move(data)] {
        const int fd = listener_.accept_fd(-1);
        if (fd < 0) return;
        test_support::send_all(fd, data.data(), data.size());
        ::close(fd);
    });
}

void image_client_peer::collect() {
    worker_ = std::thread([this] {
        const int fd = listener_.accept_fd(-1);
        if (fd < 0) return;
        received_ = test_support::read_until_eof(fd);
        ::close(fd);
    });
}

// Leaves the data unread until the sender is seen blocked, then drains it. The deadline is set
// before the accept, so time spent waiting for the connection uses up the same patience.
void image_client_peer::collect_late(pid_t kernel_thread) {
    worker_ = std::thread([this, kernel_thread] {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        const int fd = listener_.accept_fd(-1);
        if (fd < 0) return;
        bool waited = false;
        while (!waited && std::chrono::steady_clock::now() < deadline) {
            int pending = 0;
            // FIONREAD counts unread bytes without taking them. Both conditions are needed: a
            // thread in state 'S' with nothing pending may be sleeping before it has sent
            // anything.
            waited = ioctl(fd, FIONREAD, &pending) == 0 && pending > 0 &&
                     test_support::thread_state(kernel_thread) == 'S';
            if (!waited) std::this_thread::yield();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            saw_wait_ = waited;
        }
        received_ = test_support::read_until_eof(fd);
        ::close(fd);
    });
}

bool image_client_peer::saw_wait() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return saw_wait_;
}

// One deadline, set before the accept, covers the acknowledgement and the wait for finish(); the
// sends and pauses use it up but are not cut short by it.
void image_client_peer::serve_and_keep_open(std::vector<bytes> images, std::chrono::milliseconds pause) {
    worker_ = std::thread([this, images = std::move(images), pause] {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        const int fd = listener_.accept_fd(-1);
        if (fd < 0) return;
        bool linked = true;
        for (unsigned k = 0; linked && k < images.size(); ++k) {
            // The pause is the case: a client that takes its time over each image.
            std::this_thread::sleep_for(pause);
            linked = test_support::send_all(fd, images[k].data(), images[k].size());
        }
        // Sent means in the module's socket: the peer has acknowledged every byte.
        int unacknowledged = 1;
        // The count starts at 1 so that a failed ioctl or a broken link leaves sent_ false.
        while (linked && ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        std::unique_lock<std::mutex> lock(mutex_);
        sent_ = linked && unacknowledged == 0;
        finished_.notify_all();
        // The wait releases the mutex, which lets sent_before() see sent_ and finish() set its
        // flag. wait_until returns the predicate, so false means the deadline passed without
        // finish(). After a failed send there is no wait, and gave_up_ stays false.
        gave_up_ = linked && !finished_.wait_until(lock, deadline, [this] { return finishing_; });
        ::close(fd);
    });
}

// A failed send also notifies, but sent_ is still false then, so the caller waits out its deadline
// and gets false.
bool image_client_peer::sent_before(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    return finished_.wait_until(lock, deadline, [this] { return sent_; });
}

// Final only after finish() has joined the worker.
bool image_client_peer::gave_up() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return gave_up_;
}

// The lock is dropped before the join because the worker needs the mutex to leave its wait. A
// second call finds nothing to join and returns the same bytes.
bytes image_client_peer::finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finishing_ = true;
    }
    finished_.notify_all();
    if (worker_.joinable()) worker_.join();
    return received_;
}

void put_word(generic_fifo<4u>& fifo, uint32_t word) { fifo.put(&word); }

uint32_t get_word(generic_fifo<4u>& fifo) {
    uint32_t word = 0;
    fifo.get(&word);
    return word;
}

// Negative values are stored as their 32-bit pattern, -1 as 0xFFFFFFFF, and read_words() turns
// them back. Word i lies at address + 4 * i.
void write_words(test_support::RecordingSlave& memory, uint64_t address, const std::vector<int32_t>& words) {
    for (size_t i = 0; i < words.size(); ++i) memory.poke32(address + 4 * i, static_cast<uint32_t>(words[i]));
}

std::vector<int32_t> read_words(const test_support::RecordingSlave& memory, uint64_t address, size_t count) {
    std::vector<int32_t> words(count);
    for (size_t i = 0; i < count; ++i) words[i] = static_cast<int32_t>(memory.peek32(address + 4 * i));
    return words;
}

// Only adds to the caller's index; writing or installing it is left to the caller.
void add_routes(const test_support::TempDir& dir, const std::string& module, const module_routes& routes,
                test_support::ConfigIndex& index) {
    const std::string file = module + "_routes.json";
    dir.write(file, "{\"module_read_routes\": " + routes_json(routes.reads, true) +
                        ", \"module_write_routes\": " + routes_json(routes.writes, true) +
                        ", \"register_write_routes\": [], \"register_read_routes\": " +
                        routes_json(routes.register_reads, false) +
                        ", \"device_routes\": " + devices_json(routes.devices) + "}");
    index.add("modules", module, dir.file(file), test_support::schema_path("ModuleRoutingInfo.avsc"));
}

void install_routes(const test_support::TempDir& dir, const std::string& module,
                    const module_routes& routes) {
    test_support::ConfigIndex index;
    add_routes(dir, module, routes, index);
    index.install();
}

// The second number of each pair must match the port bound in reception_platform: read port 0 is
// from_start_task, 1 is from_buffer_task. The empty list is the register reads, and no register
// port is bound there.
module_routes reception_routes() {
    return {
        {{component_id::task8, 0}, {component_id::task1, 1}}, {{component_id::task1, 0}}, {}, {{ddr_id, 0}}};
}

module_routes filtering_routes() {
    return {{{component_id::task1, 0}, {component_id::task4, 1}},
            {{component_id::task1, 0}, {component_id::task4, 1}},
            {{register_file_id, 0}},
            {{ddr_id, 0}}};
}

module_routes display_routes() {
    return {{{component_id::task7, 0}}, {{component_id::task7, 0}}, {{register_file_id, 0}}, {{ddr_id, 0}}};
}

reception_platform::reception_platform(const std::string& service, routing how)
    : routed(routes_installed(how, dir, "reception0", reception_routes())),
      module("reception0", 10, sc_core::SC_NS, component_id::reception0, 6, false, service.c_str()) {
    module.module_read_ports[0].bind(from_start_task);
    module.module_read_ports[1].bind(from_buffer_task);
    module.module_write_ports[0].bind(to_buffer_task);
    module.device_ports[0].bind(ddr);
}

filtering_platform::filtering_platform(routing how)
    : routed(routes_installed(how, dir, "filtering0", filtering_routes())),
      module("filtering0", 10, sc_core::SC_NS, component_id::filtering0, 5, false) {
    module.module_read_ports[0].bind(from_input_task);
    module.module_write_ports[0].bind(to_input_task);
    module.module_read_ports[1].bind(from_output_task);
    module.module_write_ports[1].bind(to_output_task);
    module.register_read_ports[0].bind(registers.register_read_export);
    module.device_ports[0].bind(ddr);
}

// The module sees the value through its register read port, which is bound to the same register
// file.
void filtering_platform::set_register(uint32_t id, uint32_t value) {
    registers.register_write_export->RegisterWrite(0, id, &value);
}

display_platform::display_platform(const std::string& service, bool verbose, routing how)
    : routed(routes_installed(how, dir, "display0", display_routes())),
      module("display0", 10, sc_core::SC_NS, component_id::display0, 2, verbose, service.c_str()) {
    module.module_read_ports[0].bind(from_line_task);
    module.module_write_ports[0].bind(to_line_task);
    module.register_read_ports[0].bind(registers.register_read_export);
    module.device_ports[0].bind(ddr);
}

void display_platform::set_register(uint32_t id, uint32_t value) {
    registers.register_write_export->RegisterWrite(0, id, &value);
}

}  // namespace image_test
