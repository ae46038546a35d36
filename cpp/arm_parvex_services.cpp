#include "cpp/arm_parvex_services.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "cpp/OmbrixDisplayImpl.h"
#include "cpp/global_stop.h"
#include "cpp/iss_services.h"
#include "cpp/monitor_engine.h"
#include "cpp/run_stop.h"
#include "cpp/tlm_utility.h"
#include "include/parvex/int_bytes.h"
#include "include/parvex/spin_wait.h"
#include "include/parvex/tlm2/tlm2_request_converter.h"
#include "include/parvex/tlm2/tlm2_response_converter.h"

namespace {

constexpr std::chrono::milliseconds kTimestampPeriod(50);

// The line mask has one bit per line.
constexpr std::size_t kMaxIrqLines = 32;

// A stop has been requested of the kernel in this run (or an error ended it): no process is resumed after the
// current delta cycle. Kernel's thread only.
bool kernel_stopping() { return sc_core::sc_get_simulator_status() != sc_core::SC_SIM_OK; }

}  // namespace

std::vector<sc_core::sc_in<bool>*> arm_parvex_services::checked_lines(
    std::vector<sc_core::sc_in<bool>*> lines) {
    if (lines.size() > kMaxIrqLines) {
        throw std::invalid_argument("arm_parvex_services: " + std::to_string(lines.size()) +
                                    " interrupt lines given, at most 32 are supported");
    }
    for (sc_core::sc_in<bool>* line : lines) {
        if (line == nullptr) throw std::invalid_argument("arm_parvex_services: null interrupt line");
    }
    return lines;
}

arm_parvex_services::arm_parvex_services(const sc_core::sc_module_name& name, unsigned int source_id,
                                         const std::string& host, const std::string& port, bool server,
                                         std::vector<sc_core::sc_in<bool>*> lines,
                                         sc_core::sc_port<memory_map_if>* axi_master,
                                         const std::string& processor_name, interrupt_type irq_policy,
                                         bool debug, bool verbose)
    : sc_core::sc_module(name),
      irq_lines(checked_lines(std::move(lines))),
      axi_master(axi_master),
      m_slave_interface(&manager),
      source_id(source_id),
      manager(host, port, server, parvexu::TLMU_TAG_COUNT),
      link_failed(!manager.connected()),
      verbose(verbose),
      irq_mask(0),
      irq_policy(irq_policy),
      cache_event_manager(nullptr),
      iss(new iss_services(processor_name, verbose)),
      request_arguments(),
      start_offset(0),
      debug(debug),
      stop_requested(false),
      published_time(0) {
    // The cause is noted where the link ends, before the waits it cuts short fail their requests: those
    // failures are its consequence. The stop is requested there too, for whatever holds the kernel meanwhile
    // (a wait for the image client): the response thread learns of the end only once the open request is
    // done.
    manager.m_handler.set_end_listener([this](bool error) {
        note_link_end(error);
        notify_global_stop();
    });
    initialize();
    manager.start();

    SC_THREAD(thread);

    stop_watcher = std::thread(&arm_parvex_services::global_stop_watcher, this);
    response_thread = std::thread(&arm_parvex_services::response_to_request, this);
    timestamp_thread = std::thread(&arm_parvex_services::send_timestamp_to_parvexu, this);

    // Not excluded from initialisation: its first run finds no line changed and sends nothing.
    SC_METHOD(handle_irq);
    for (sc_core::sc_in<bool>* line : irq_lines) sensitive << *line;
}

arm_parvex_services::~arm_parvex_services() {
    kernel_finished();
    notify_global_stop();
    if (stop_watcher.joinable()) stop_watcher.join();
    // The link goes first: a timestamp exchange waiting for a silent peer then returns at once.
    stop_manager();
    if (timestamp_thread.joinable()) timestamp_thread.join();
    if (response_thread.joinable()) response_thread.join();
}

void arm_parvex_services::initialize() {
    using serving_function = void (arm_parvex_services::*)();
    const std::pair<parvexu::TLMuTag, serving_function> served[] = {
        {parvexu::TLMU_SYNC, &arm_parvex_services::sync},
        {parvexu::TLMU_BUS_ACCESS, &arm_parvex_services::bus_access},
        {parvexu::TLMU_WAIT_FOR_CONNECTION, &arm_parvex_services::wait_for_connection},
        {parvexu::TLMU_SW_EVENT, &arm_parvex_services::monitor_sw_event},
        {parvexu::TLMU_APPLICATION_START_OFFSET, &arm_parvex_services::set_application_start_offset},
    };
    for (const auto& entry : served) {
        const parvexu::TLMuTag tag = entry.first;
        const serving_function function = entry.second;
        manager.register_tag_cb([this, tag](parvex::tlm2_b_transport_arguments&) { add_to_event_queue(tag); },
                                tag);
        tag_functions[tag] = [this, function] { (this->*function)(); };
    }
}

void arm_parvex_services::attach(monitor_engine* engine) {
    software_events.set_manager(engine->get_sw_event_monitor_manager());
    cache_event_manager = engine->get_cache_event_monitor_manager();
}

// ---- the stop path -------------------------------------------------------------------------------------

void arm_parvex_services::global_stop_watcher() {
    wait_for_global_stop();
    release_requests();
}

void arm_parvex_services::release_requests() {
    manager.m_handler.bound_answer_waits();
    stop_requested = true;
    {
        std::lock_guard<std::mutex> lock(done_count.mutex);
        done_count.released = true;
        done_count.publish();
    }
    done_count.condition.notify_all();
    event_queue.stop();
    { std::lock_guard<std::mutex> lock(timestamp_mutex); }
    timestamp_wakeup.notify_all();
}

void arm_parvex_services::kernel_finished() {
    {
        std::lock_guard<std::mutex> lock(done_count.mutex);
        if (done_count.request == handover::state::in_service) done_count.request = handover::state::cut;
        done_count.start_sent = true;
        done_count.publish();
    }
    done_count.condition.notify_all();
}

void arm_parvex_services::stop_manager() {
    // The handler's stop wakes an exchange that waits for an answer; the connection is closed only under the
    // manager's mutex, so that no simulator-initiated exchange is writing to it meanwhile.
    manager.m_handler.stop();
    std::lock_guard<std::mutex> lock(manager.m_mutex);
    manager.stop();
}

// ---- peer requests ---------------------------------------------------------------------------------------

void arm_parvex_services::response_to_request() {
    request_arguments.payload = &request_payload;
    try {
        // Also after the stop, until the link closes: every request read is answered, the later ones as
        // refused, so that a peer never waits for an answer to a request that vanished.
        for (;;) {
            // Until a serving function has done its work the request counts as refused; the tags that have
            // none (the simulator's own) are answered so.
            request_payload.set_response_status(tlm::TLM_GENERIC_ERROR_RESPONSE);
            if (!manager.response_to_request(request_arguments)) break;
        }
        // The link ended by itself, or the end of the simulation closed it.
        note_link_end(!manager.m_handler.stop_reason().empty());
        notify_global_stop();
    } catch (const std::exception& e) {
        // Only a programming error gets here (an emptied callback slot); the run cannot go on without it.
        serving_failed(e.what());
        notify_global_stop();
    }
}

const int arm_parvex_services::report_lines::serving_failed = __LINE__;
void arm_parvex_services::serving_failed(const char* what) {
    note_stop_cause(stop_cause::failure);
    OmbrixPrintError("cpp/arm_parvex_services", report_lines::serving_failed, name(),
                     "Serving a QEMU request failed: %s\n", what);
}

void arm_parvex_services::note_link_end(bool error) {
    // The peer closing the link ends the run as asked; a link that broke or was never made is a failure.
    note_stop_cause(error || link_failed ? stop_cause::failure : stop_cause::requested);
}

void arm_parvex_services::add_to_event_queue(parvexu::TLMuTag tag) {
    bool serve = false;
    {
        std::lock_guard<std::mutex> lock(done_count.mutex);
        serve = !done_count.released;
        done_count.request = handover::state::queued;
        done_count.publish();
    }
    if (serve) event_queue.push(tag);
    // "thread" answers a sync that takes no time, or a bus access to a plain register, within microseconds.
    parvex::spin_briefly([this] { return done_count.settled.load(std::memory_order_acquire); });
    std::unique_lock<std::mutex> lock(done_count.mutex);
    done_count.condition.wait(lock, [this] { return done_count.settled_now(); });
    const handover::state outcome = done_count.request;
    done_count.request = handover::state::none;
    done_count.publish();
    // Not served: "thread" never took it (the run was ending), or the end cut it short. It must not be
    // answered as if it had been carried out.
    if (outcome != handover::state::done && outcome != handover::state::served) {
        request_payload.set_response_status(tlm::TLM_GENERIC_ERROR_RESPONSE);
    }
}

void arm_parvex_services::publish_time() {
    // Whole units, no floating point: exact at every time the kernel can hold (at most 2^64 - 1 ps).
    published_time = static_cast<int64_t>(sc_core::sc_time_stamp().value() / units_per_nanosecond());
}

uint64_t arm_parvex_services::units_per_nanosecond() {
    // The kernel's time value counts units of its resolution (1 ps unless the resolution was set finer).
    static const uint64_t units = sc_core::sc_time(1, sc_core::SC_NS).value();
    return units;
}

void arm_parvex_services::work_done() {
    bool released = false;
    {
        std::lock_guard<std::mutex> lock(done_count.mutex);
        if (done_count.request == handover::state::in_service) done_count.request = handover::state::served;
        done_count.publish();
        released = done_count.released;
    }
    // Until the stop path lets it go, the response thread waits for the request to be done.
    if (released) done_count.condition.notify_all();
}

void arm_parvex_services::end_service(bool done) {
    {
        std::lock_guard<std::mutex> lock(done_count.mutex);
        // A request answered already (released after its work was done) is left as it is.
        if (done_count.request == handover::state::served) done_count.request = handover::state::done;
        if (done_count.request == handover::state::in_service) {
            done_count.request = done ? handover::state::done : handover::state::cut;
        }
        done_count.publish();
    }
    done_count.condition.notify_all();
}

void arm_parvex_services::thread() {
    try {
        for (;;) {
            publish_time();
            if (stop_requested || kernel_stopping()) break;
            const parvexu::TLMuTag tag = event_queue.pop();
            {
                std::lock_guard<std::mutex> lock(done_count.mutex);
                // The stop watcher may have let the response thread go between the pop and here; the request
                // then belongs to it again.
                if (done_count.released) break;
                done_count.request = handover::state::in_service;
                done_count.publish();
            }
            try {
                tag_functions.at(tag)();
            } catch (...) {
                end_service(false);
                throw;
            }
            // Before the answer leaves: a timestamp sent after the peer has its answer carries the new time.
            publish_time();
            // Its serving function returned: the request was served, also when it stopped the run (a critical
            // monitoring error); its answer is the status it left.
            end_service(true);
        }
    } catch (const sc_core::sc_unwind_exception&) {
        throw;
    } catch (const blocking_queue_stopped&) {
    } catch (const sc_core::sc_report&) {
        // A kernel error report: the report actions decide whether it is shown (the simulator's show it).
        note_stop_cause(stop_cause::failure);
    } catch (const std::exception& e) {
        serving_failed(e.what());
    }
    // The stop-file watcher may have stopped the run already; a second sc_stop only draws a kernel warning.
    if (sc_core::sc_get_simulator_status() != sc_core::SC_SIM_USER_STOP) sc_core::sc_stop();
}

bool arm_parvex_services::request_has_data(unsigned int needed, parvexu::TLMuTag tag) {
    const unsigned int length = request_payload.get_data_length();
    if (request_payload.get_data_ptr() != nullptr && length >= needed) return true;
    OmbrixPrintWarning(name(),
                       "QEMU request with tag %u carries %u data bytes where %u are needed: ignored\n",
                       static_cast<unsigned>(tag), length, needed);
    request_payload.set_response_status(tlm::TLM_GENERIC_ERROR_RESPONSE);
    return false;
}

void arm_parvex_services::served() { request_payload.set_response_status(tlm::TLM_OK_RESPONSE); }

void arm_parvex_services::bus_access() {
    // Refused before the bus, and the run goes on: a request without data moves nothing.
    if (!request_has_data(1, parvexu::TLMU_BUS_ACCESS)) return;
    request_payload.set_dmi_allowed(false);
    request_payload.set_response_status(tlm::TLM_INCOMPLETE_RESPONSE);
    tlm_utility::set_source_id(&request_payload, source_id);
    sc_core::sc_time delay = sc_core::SC_ZERO_TIME;
    // Like an address that no slave covers, one beyond 4 GiB is the bus's to refuse: the processing side's
    // interconnect does, before routing.
    (*axi_master)->access(request_payload, delay);
    if (request_payload.get_response_status() != tlm::TLM_OK_RESPONSE) {
        std::printf("Stopping after transaction error on bus\n");
        std::fflush(stdout);
        stop_run(stop_cause::failure);
        // The run ends with this delta cycle; the kernel does not resume the thread.
        wait(sc_core::SC_ZERO_TIME);
        return;
    }
    // The slave has taken the access: that is its answer, also when the run ends during the bus latency (the
    // software's write of the stop register ends it inside the access).
    work_done();
    wait(delay);
}

void arm_parvex_services::sync() {
    if (!request_has_data(8, parvexu::TLMU_SYNC)) return;
    const int64_t nanoseconds =
        static_cast<int64_t>(parvex::bytes_to_int<uint64_t>(request_payload.get_data_ptr()));
    if (nanoseconds <= 0) {
        served();
        return;
    }
    // The kernel's time cannot represent more; converting a larger value would overflow it. In whole units,
    // so that a long sync lands exactly where the peer asked.
    const uint64_t units = units_per_nanosecond();
    const uint64_t room = (sc_core::sc_max_time() - sc_core::sc_time_stamp()).value() / units;
    if (static_cast<uint64_t>(nanoseconds) > room) {
        OmbrixPrintWarning(name(), "QEMU sync of %lld ns goes past the largest simulated time: ignored\n",
                           static_cast<long long>(nanoseconds));
        request_payload.set_response_status(tlm::TLM_GENERIC_ERROR_RESPONSE);
        return;
    }
    wait(sc_core::sc_time::from_value(static_cast<uint64_t>(nanoseconds) * units));
    served();
}

void arm_parvex_services::wait_for_connection() {
    iss->notifyDebugReady();
    served();
}

void arm_parvex_services::monitor_sw_event() {
    if (!request_has_data(14, parvexu::TLMU_SW_EVENT)) return;
    const unsigned char* record = request_payload.get_data_ptr();
    const uint32_t processor = parvex::bytes_to_int<uint32_t>(record);
    const uint32_t core = parvex::bytes_to_int<uint32_t>(record + 4);
    const uint32_t number = parvex::bytes_to_int<uint32_t>(record + 8);
    const uint8_t event_kind = record[12];
    const uint8_t sequence = record[13];
    monitor_api::sw_event_type type = 1;
    if (event_kind == 5) type = 4;
    if (event_kind == 6) type = 5;
    software_events.report_sw_event(type, sequence != 0 ? monitor_api::EVENT_STOP : monitor_api::EVENT_START,
                                    number, processor, core);
    served();
}

void arm_parvex_services::set_application_start_offset() {
    if (!request_has_data(8, parvexu::TLMU_APPLICATION_START_OFFSET)) return;
    start_offset = static_cast<int64_t>(parvex::bytes_to_int<uint64_t>(request_payload.get_data_ptr()));
    served();
}

// ---- simulator-initiated messages -----------------------------------------------------------------------

void arm_parvex_services::parvex_transaction(unsigned char* data, unsigned int length, parvexu::TLMuTag tag) {
    std::lock_guard<std::mutex> lock(manager.m_mutex);
    exchange(data, length, tag);
}

void arm_parvex_services::exchange(unsigned char* data, unsigned int length, parvexu::TLMuTag tag) {
    tlm::tlm_generic_payload payload;
    payload.set_address(0);
    payload.set_data_ptr(data);
    payload.set_data_length(length);
    parvex::tlm2_b_transport_arguments arguments;
    arguments.payload = &payload;
    arguments.tag = tag;

    parvex::tlm2_request_converter().to_parvex(arguments, own_request);
    manager.m_handler.send_request(own_request);
    // Without an answer (link gone, peer silent) there is nothing to apply.
    if (!manager.m_handler.read_response(own_answer)) return;
    parvex::tlm2_response_converter().to_binding(own_answer, arguments);
}

void arm_parvex_services::handle_irq() {
    bool rose = false;
    bool changed = false;
    for (std::size_t i = 0; i < irq_lines.size(); ++i) {
        const sc_core::sc_in<bool>& line = *irq_lines[i];
        if (!line.event()) continue;
        if (line.posedge()) {
            irq_mask |= 1u << i;
            rose = true;
        } else {
            irq_mask &= ~(1u << i);
        }
        changed = true;
    }
    const bool send =
        (irq_policy == interrupt_on_rise && rose) || (irq_policy == interrupt_on_change && changed);
    if (!send) return;
    std::array<uint8_t, 4> mask;
    parvex::int_to_bytes(static_cast<uint32_t>(irq_mask), mask);
    parvex_transaction(mask.data(), 4, parvexu::TLMU_IRQ);
}

void arm_parvex_services::send_timestamp_to_parvexu() {
    while (!stop_requested) {
        // Wraps rather than overflows when the peer gave an offset near the limits.
        const uint64_t nanoseconds =
            static_cast<uint64_t>(published_time.load()) + static_cast<uint64_t>(start_offset.load());
        std::array<uint8_t, 8> bytes;
        parvex::int_to_bytes(nanoseconds, bytes);
        parvex_transaction(bytes.data(), 8, parvexu::TLMU_TIMESTAMP);
        std::unique_lock<std::mutex> lock(timestamp_mutex);
        timestamp_wakeup.wait_for(lock, kTimestampPeriod, [this] { return stop_requested.load(); });
    }
}

void arm_parvex_services::start_of_simulation() {
    std::array<unsigned char, 4> zero{};
    parvex_transaction(zero.data(), 4, parvexu::TLMU_START_OF_SIMULATION);
    {
        // A request that came before the start (and that a stop at the start leaves unserved) is answered
        // only now.
        std::lock_guard<std::mutex> lock(done_count.mutex);
        done_count.start_sent = true;
        done_count.publish();
    }
    done_count.condition.notify_all();
    if (debug) iss->notifyDebugReady();
}

void arm_parvex_services::end_of_simulation() {
    // No process runs any more: the requests still open are answered before the end request goes out, the one
    // "thread" was serving as it left it. A peer that does not answer cannot hold the end (bounded waits).
    release_requests();
    kernel_finished();
    parvex::stream_handler& link = manager.m_handler;
    link.wait_requests_answered(std::chrono::steady_clock::now() + parvex::stream_handler::kEndAnswerBound);
    {
        // One hold of the mutex from the end request to the close: no timestamp slips in after the end.
        std::lock_guard<std::mutex> lock(manager.m_mutex);
        std::array<unsigned char, 4> zero{};
        exchange(zero.data(), 4, parvexu::TLMU_END_OF_SIMULATION);
        // The requests read with the end's answer are the last: answered (refused) before the close.
        link.stop_reading();
        link.wait_requests_answered(std::chrono::steady_clock::now() +
                                    parvex::stream_handler::kEndAnswerBound);
        manager.stop();
    }
    notify_global_stop();
}
