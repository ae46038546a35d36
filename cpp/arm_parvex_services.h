#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <systemc>
#include <thread>
#include <tlm>
#include <unordered_map>
#include <vector>

#include "cpp/blocking_queue.h"
#include "cpp/memory_map_if.h"
#include "cpp/parvex_slave_interface.h"
#include "cpp/sw_event_monitor.h"
#include "include/parvex/TLMuTag.h"
#include "include/parvex/parvex_manager.h"

class iss_services;
class monitor_engine;

namespace ombrix_monitoring_engine {
class cache_event_monitor_manager_if;
}

// When the interrupt line mask goes to the processor simulator: when a line rose, or when any line changed.
enum interrupt_type { interrupt_on_rise = 0, interrupt_on_change = 1 };

// The bridge to the processor simulator (QEMU), which runs the processor's software and holds its DDR memory.
//
// The peer's requests are read by the transport and handed, one at a time and in order, from the response
// thread (an OS thread) to the SystemC thread "thread", which executes them in simulation context: bus
// accesses on the master port, syncs that let simulated time advance, software events, the debug-ready
// signal and the timestamp offset. While no request is pending "thread" blocks the kernel's own OS thread in
// the event queue, so simulated time advances only while it waits in a sync or after a bus access, and every
// other process runs only then. Every stop wakes it there: the run then ends through the normal end path
// whatever the peer does.
//
// The simulator's own messages go out under the manager's mutex, one exchange at a time: the interrupt line
// mask ("handle_irq"), the start and end of the simulation, a timestamp every 50 ms of wall-clock time, and
// the SoC's accesses to DDR through the slave interface.
//
// No OS thread calls into the kernel: a stop (the global stop, or the link ending) reaches the kernel through
// the event queue, whose stop makes "thread" call sc_stop; the simulated time reaches the timestamp thread
// through `published_time`. Every stop also bounds the waits for the peer's answers.
//
// Every request of the peer is answered, and no answer goes out before the start of the simulation has gone
// to the peer: a request whose serving function did its work gets the status that it left, one that the end
// of the run cut short or left undone gets ERROR, and so does every request read after the stop, until the
// link closes. The constructor starts three OS threads (stop watcher, response thread, timestamp thread) and
// the destructor joins them.
class arm_parvex_services : public sc_core::sc_module {
public:
    SC_HAS_PROCESS(arm_parvex_services);

    // Connects to the peer at `host`:`port` (or, with `server`, listens there and waits for it) before it
    // returns. `irq_lines` are the interrupt inputs whose state goes to the peer, bit i for line i: at most
    // 32, none null (std::invalid_argument otherwise). `axi_master` is the port the peer's bus accesses go
    // out on. `processor_name` names the processor's configuration records. With `debug` the debug-ready file
    // is also created when the simulation starts.
    arm_parvex_services(const sc_core::sc_module_name& name, unsigned int source_id, const std::string& host,
                        const std::string& port, bool server, std::vector<sc_core::sc_in<bool>*> irq_lines,
                        sc_core::sc_port<memory_map_if>* axi_master, const std::string& processor_name,
                        interrupt_type irq_policy, bool debug, bool verbose);
    // Requests the global stop and joins the three threads; returns within about a second.
    ~arm_parvex_services() override;

    // Gives the software event monitor its manager; must come before the first software event.
    void attach(monitor_engine* engine);

    // What the APU's "ddr" export is bound to.
    parvex_slave_interface& slave_interface() { return m_slave_interface; }
    bool is_verbose() const { return verbose; }

    // The line of the bridge's own report of a request it could not serve: the line of its definition, just
    // above the function that makes the report.
    struct report_lines {
        static const int serving_failed;
    };

protected:
    void start_of_simulation() override;
    // Answers the requests still open, sends the end of the simulation to the peer (a bounded wait for its
    // answer), answers the requests read meanwhile, closes the link and requests the global stop.
    void end_of_simulation() override;

private:
    using tlm2_manager = parvex::tlm2_parvex_manager;

    static std::vector<sc_core::sc_in<bool>*> checked_lines(std::vector<sc_core::sc_in<bool>*> lines);

    void initialize();

    // SystemC processes.
    void thread();
    void handle_irq();

    // OS thread bodies.
    void global_stop_watcher();
    void response_to_request();
    void send_timestamp_to_parvexu();

    // Manager callback, on the response thread: hands the request to "thread" and waits until it is done.
    void add_to_event_queue(parvexu::TLMuTag tag);

    // Serving functions, on "thread"; they read the request from request_payload.
    void bus_access();
    void sync();
    void wait_for_connection();
    void monitor_sw_event();
    void set_application_start_offset();

    // One simulator-initiated exchange under the manager's mutex; the answer is applied to `data` and
    // otherwise not used.
    void parvex_transaction(unsigned char* data, unsigned int length, parvexu::TLMuTag tag);
    // The same with the manager's mutex already held.
    void exchange(unsigned char* data, unsigned int length, parvexu::TLMuTag tag);

    // A request shorter than what its serving function reads is refused: answered ERROR, without effect.
    bool request_has_data(unsigned int needed, parvexu::TLMuTag tag);
    // A serving function other than bus_access has done its work: the answer is OK. (A bus access is
    // answered with the status the bus gave it.)
    void served();
    static uint64_t units_per_nanosecond();
    void publish_time();
    // "thread" has done the request's work: the payload holds its answer and is not touched any more, even
    // when the run ends before "thread" is done with the request.
    void work_done();
    // "thread" leaves a request: done (the response thread may answer it) or abandoned (an exception).
    void end_service(bool done);
    // The kernel will not resume "thread" any more: a request it was serving is cut short, and no start of
    // the simulation is still to come.
    void kernel_finished();
    // The stop path, from the stop watcher or the end of the simulation: the waits for answers become
    // bounded, the response thread and the timestamp thread are let go, and "thread" stops waiting for
    // requests.
    void release_requests();
    // Why the run ends when the link ended by itself: `error` when the transport reported an error.
    void note_link_end(bool error);
    // Serving the peer's requests failed with an exception, on the response thread or on "thread": the run
    // ends as a failure, with the exception's text in the report.
    void serving_failed(const char* what);
    // Stops the link without waiting for an exchange in flight, then closes it.
    void stop_manager();

    std::vector<sc_core::sc_in<bool>*> irq_lines;
    sc_core::sc_port<memory_map_if>* axi_master;
    parvex_slave_interface m_slave_interface;
    blocking_queue<parvexu::TLMuTag> event_queue;

    // The hand-over of the peer's request between the response thread and "thread", and its hand-back.
    struct handover {
        enum class state {
            none,        // the response thread holds no request for "thread"
            queued,      // pushed to "thread" (or, once released, to be answered as refused)
            in_service,  // "thread" serves it: its payload and buffers are in use
            served,      // its work is done: the payload's status is its answer; "thread" may still wait
            done,        // "thread" has finished with it
            cut,         // "thread" will not finish it (the run ended, an exception): not served
        };
        std::mutex mutex;
        std::condition_variable condition;
        state request = state::none;
        // The stop path has let the response thread go: requests are not served any more.
        bool released = false;
        // The start of the simulation has gone to the peer, or never will: answers may go out.
        bool start_sent = false;
        // settled_now(), for a look without the lock; publish() refreshes it after every change, under the
        // mutex.
        std::atomic<bool> settled{false};

        bool settled_now() const {
            return request == state::done || (released && start_sent && request != state::in_service);
        }
        void publish() { settled.store(settled_now(), std::memory_order_release); }
    } done_count;

    const unsigned int source_id;
    tlm2_manager manager;
    // The connection to the peer could not be made: the end of the link is then a failure of the run.
    const bool link_failed;
    const bool verbose;
    uint32_t irq_mask;
    const interrupt_type irq_policy;
    sw_event_monitor software_events;
    ombrix_monitoring_engine::cache_event_monitor_manager_if* cache_event_manager;
    std::unique_ptr<iss_services> iss;
    tlm::tlm_generic_payload request_payload;
    parvex::tlm2_b_transport_arguments request_arguments;
    std::unordered_map<parvexu::TLMuTag, std::function<void()>> tag_functions;
    std::atomic<int64_t> start_offset;
    const bool debug;
    std::atomic<bool> stop_requested;
    std::atomic<int64_t> published_time;

    // The records of the simulator's own exchanges, reused with their storage; under the manager's mutex.
    parvex::tlm_request own_request{};
    parvex::tlm_response own_answer{};

    // Lets the timestamp thread's pause end at once when the stop comes.
    std::mutex timestamp_mutex;
    std::condition_variable timestamp_wakeup;

    std::thread stop_watcher;
    std::thread response_thread;
    std::thread timestamp_thread;
};
