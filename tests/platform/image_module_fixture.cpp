/*
 * Sets up everything one image module needs to run alone: its routing record, its port bindings
 * and, for a socket link, a peer on a thread of its own. Each platform constructor installs the
 * record while initializing `routed`, which comes before the module member, and binds the ports in
 * its body. The peer runs one job at a time on its worker; release() and finish() steer that
 * worker through counters and flags under one mutex and a condition variable. The word helpers
 * then carry test data through the FIFOs and the recording memory.
 */
#include "tests/platform/image_module_fixture.h"

#include <unistd.h>

#include "tests/support/config_index.h"

namespace image_test {

namespace {

// `fifo` selects the kind of route: true writes width 4 and a software destination, false writes
// width 0 and is used for register reads. An empty list gives "[]", so the record stays valid
// JSON.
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

// Info ids are numbered from 1 by position, and each entry lists exactly one device.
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

// Returns a value only so that the installation can run as a member initializer. Members are
// initialized in declaration order, so `dir` must stay declared before `routed`, and the module
// after it.
bool routes_installed(const test_support::TempDir& dir, const std::string& module,
                      const module_routes& routes) {
    install_routes(dir, module, routes);
    return true;
}

}  // namespace

// The port text comes from the listener, so `listener_` must stay declared before `service_`.
image_client_peer::image_client_peer() : service_(listener_.port_text()) {}

// Joins the worker, because destroying a std::thread that is still joinable terminates the
// program.
image_client_peer::~image_client_peer() { finish(); }

// The bytes move into the thread's own closure, so they outlive this call. A new job may start
// only after finish() has joined the previous one: assigning to a joinable std::thread terminates
// the program.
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
        // Written without the lock; finish() reads it only after the join, which orders the two
        // accesses.
        received_ = test_support::read_until_eof(fd);
        ::close(fd);
    });
}

void image_client_peer::serve_and_keep_open(std::vector<bytes> images, bool on_demand) {
    worker_ = std::thread([this, images = std::move(images), on_demand] {
        // One deadline, taken before the accept, covers all the waits below together; it does not
        // start again for each image.
        const auto deadline = std::chrono::steady_clock::now() + patience;
        const int fd = listener_.accept_fd(-1);
        if (fd < 0) return;
        bool timed_out = false;
        bool linked = true;
        for (unsigned k = 0; linked && !timed_out && k < images.size(); ++k) {
            if (on_demand) {
                std::unique_lock<std::mutex> lock(mutex_);
                // Releases are counted, so one that comes before this wait is not lost: image 0
                // needs one, image 2 needs three. The wait looks only at the count, so on demand
                // each image needs its release() before finish() is called. The result is false
                // only when the deadline passes with the count still too low.
                timed_out = !released_.wait_until(lock, deadline, [&] { return releases_ > k; });
            }
            // After a timeout nothing is sent and `linked` stays true; a failed send clears it and
            // ends the loop.
            linked = timed_out || test_support::send_all(fd, images[k].data(), images[k].size());
        }
        std::unique_lock<std::mutex> lock(mutex_);
        // A broken link skips the wait for finish() and does not count as running out of patience.
        if (linked && !timed_out) {
            timed_out = !released_.wait_until(lock, deadline, [this] { return finishing_; });
        }
        gave_up_ = timed_out;
        ::close(fd);
    });
}

// The count changes under the mutex so that the worker cannot miss it between checking its
// condition and going to sleep.
void image_client_peer::release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++releases_;
    }
    released_.notify_all();
}

bool image_client_peer::gave_up() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return gave_up_;
}

// May be called again, as the destructor does after a test's own call: the join is skipped once
// the worker has been joined. The result is empty unless collect() ran.
bytes image_client_peer::finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finishing_ = true;
    }
    released_.notify_all();
    if (worker_.joinable()) worker_.join();
    return received_;
}

void put_word(generic_fifo<4u>& fifo, uint32_t word) { fifo.put(&word); }

uint32_t get_word(generic_fifo<4u>& fifo) {
    uint32_t word = 0;
    fifo.get(&word);
    return word;
}

// Words lie 4 bytes apart, and the cast keeps a negative value's bit pattern, which read_words()
// turns back into the same number.
void write_words(test_support::RecordingSlave& memory, uint64_t address, const std::vector<int32_t>& words) {
    for (size_t i = 0; i < words.size(); ++i) memory.poke32(address + 4 * i, static_cast<uint32_t>(words[i]));
}

std::vector<int32_t> read_words(const test_support::RecordingSlave& memory, uint64_t address, size_t count) {
    std::vector<int32_t> words(count);
    for (size_t i = 0; i < count; ++i) words[i] = static_cast<int32_t>(memory.peek32(address + 4 * i));
    return words;
}

// The record is written to the platform's temporary directory first, because the index entry
// refers to it by path. Register write routes are always left empty.
void install_routes(const test_support::TempDir& dir, const std::string& module,
                    const module_routes& routes) {
    const std::string file = module + "_routes.json";
    dir.write(file, "{\"module_read_routes\": " + routes_json(routes.reads, true) +
                        ", \"module_write_routes\": " + routes_json(routes.writes, true) +
                        ", \"register_write_routes\": [], \"register_read_routes\": " +
                        routes_json(routes.register_reads, false) +
                        ", \"device_routes\": " + devices_json(routes.devices) + "}");
    test_support::ConfigIndex index;
    index.add("modules", module, dir.file(file), test_support::schema_path("ModuleRoutingInfo.avsc"));
    index.install();
}

// The braces follow the order of module_routes: reads, writes, register reads, devices. The port
// given in each route must match the index bound in the body, so task 8 on read port 0 is
// `from_start_task`.
reception_platform::reception_platform(const std::string& service)
    : routed(routes_installed(dir, "reception0",
                              {{{component_id::task8, 0}, {component_id::task1, 1}},
                               {{component_id::task1, 0}},
                               {},
                               {{ddr_id, 0}}})),
      module("reception0", 10, sc_core::SC_NS, component_id::reception0, 6, false, service.c_str()) {
    module.module_read_ports[0].bind(from_start_task);
    module.module_read_ports[1].bind(from_buffer_task);
    module.module_write_ports[0].bind(to_buffer_task);
    module.device_ports[0].bind(ddr);
}

// Tasks 1 and 4 each use the same port number for reading and writing, so the two directions are
// bound in pairs.
filtering_platform::filtering_platform()
    : routed(routes_installed(dir, "filtering0",
                              {{{component_id::task1, 0}, {component_id::task4, 1}},
                               {{component_id::task1, 0}, {component_id::task4, 1}},
                               {{register_file_id, 0}},
                               {{ddr_id, 0}}})),
      module("filtering0", 10, sc_core::SC_NS, component_id::filtering0, 5, false) {
    module.module_read_ports[0].bind(from_input_task);
    module.module_write_ports[0].bind(to_input_task);
    module.module_read_ports[1].bind(from_output_task);
    module.module_write_ports[1].bind(to_output_task);
    module.register_read_ports[0].bind(registers.register_read_export);
    module.device_ports[0].bind(ddr);
}

// Writes through the register file's own export, so the module sees the value on its next read
// through the read export.
void filtering_platform::set_register(uint32_t id, uint32_t value) {
    registers.register_write_export->RegisterWrite(0, id, &value);
}

// One task serves both directions on port 0; `verbose` and the service name go straight to the
// module.
display_platform::display_platform(const std::string& service, bool verbose)
    : routed(routes_installed(
          dir, "display0",
          {{{component_id::task7, 0}}, {{component_id::task7, 0}}, {{register_file_id, 0}}, {{ddr_id, 0}}})),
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
