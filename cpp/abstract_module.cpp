/*
 * Gives a simulated hardware module its blocking transfers to other modules over FIFO channels, to
 * register files and to devices on a bus, and records them with the communication monitor.
 * Construction creates the service that keeps id, priority and period and finds the port or route
 * for a target. Elaboration then terminates unbound ports and resolves the FIFO routes, on which
 * later module transfers depend. Module transfers hold the lock of their route; device transfers
 * are split into accesses no wider than the interconnect. A refused request is reported and ends
 * in sc_stop, which parks the calling process, whereas an empty or full FIFO and a register file
 * error come back as return values.
 */
#include "cpp/abstract_module.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "cpp/OmbrixDisplayImpl.h"
#include "cpp/abstract_module_service.h"
#include "cpp/fifo_helper.h"
#include "cpp/monitor_engine.h"
#include "cpp/ombrixlib_global.h"
#include "cpp/run_stop.h"
#include "cpp/sc_constants.h"
#include "cpp/systemc_terminators.h"
#include "cpp/tlm_helper.h"
#include "cpp/tlm_utility.h"

namespace {

const char* const kSource = "cpp/abstract_module";

// A device transfer's or register file's status, as the monitor takes it.
eOmbrixChannelStatus channel_status(unsigned status) { return static_cast<eOmbrixChannelStatus>(status); }

}  // namespace

abstract_module::abstract_module(const sc_core::sc_module_name& name, double period_value,
                                 sc_core::sc_time_unit unit, unsigned id, unsigned char priority,
                                 bool verbose)
    : sc_core::sc_module(name), reset("reset") {
    // Configuration keys come from the constructor name, never from the hierarchical one.
    service.reset(new abstract_module_service(this, std::string(static_cast<const char*>(name)), id, priority,
                                              sc_core::sc_time(period_value, unit), verbose));
}

// Defined here, where abstract_module_service is a complete type, so that the owning pointer can
// delete it.
abstract_module::~abstract_module() = default;

// SystemC still accepts bindings in this callback, and a port left without one would fail
// elaboration. Giving every free port a terminator lets a design connect just the ports it uses.
void abstract_module::before_end_of_elaboration() {
    // A port bound to a parent's port has no interface yet at this point; only a port without any binding
    // is free.
    if (reset.bind_count() == 0) {
        if (service->is_verbose()) {
            OmbrixPrintVerbose(name(), "%s will be connected with a termination connector\n", reset.name());
        }
        reset.bind(alwaysLow());
    }
    for (int i = 0; i < 32; ++i) {
        if (device_ports[i].bind_count() == 0) device_ports[i].bind(mm_terminator());
        if (register_read_ports[i].bind_count() == 0) register_read_ports[i].bind(register_read_terminator());
        if (register_write_ports[i].bind_count() == 0)
            register_write_ports[i].bind(register_write_terminator());
        if (module_read_ports[i].bind_count() == 0) module_read_ports[i].bind(stream_slave_terminator());
        if (module_write_ports[i].bind_count() == 0) module_write_ports[i].bind(stream_master_terminator());
    }
}

// Port binding is complete when SystemC makes this callback, the terminators bound above included,
// so the routes are worked out from the final connections.
void abstract_module::end_of_elaboration() { service->resolve_fifo_routes(); }

// The engine is dereferenced at once, so it must not be null. The start and end records of the
// transfers below go through the manager set here.
void abstract_module::attach(monitor_engine* engine) {
    monitor.set_manager(engine->get_module_communication_manager());
}

bool abstract_module::is_verbose() const { return service->is_verbose(); }

uint32_t abstract_module::get_base_address(unsigned component_id) {
    return ombrixlib_global::get_base_address(component_id);
}

uint32_t abstract_module::get_high_address(unsigned component_id) {
    return ombrixlib_global::get_high_address(component_id);
}

// Returns unknown_address() when the device has neither kind of range. The result does not reveal
// a failure by itself, so device_transport tests the ordinary base address before it adds an
// offset to this one.
uint32_t abstract_module::device_bus_base(unsigned device) {
    // Devices with a reserved range (the DDR) are reached through it.
    const uint32_t base = ombrixlib_global::get_reserved_base_address(device);
    if (base != ombrixlib_global::unknown_address()) return base;
    return ombrixlib_global::get_base_address(device);
}

// __LINE__ is the number of this very line, so the value moves with edits above it, unlike the
// literal numbers that the other reports pass.
const int abstract_module::report_lines::transfer_too_large = __LINE__;
// Turns an element count into a byte count, written to `bytes` on success alone. For 4-byte
// elements, a count of 0x3FFFFFFF gives 0xFFFFFFFC and passes, while 0x40000000 gives 2^32 and is
// refused.
bool abstract_module::transfer_bytes(const char* call, const char* target, unsigned id, unsigned count,
                                     std::size_t element_size, unsigned& bytes) {
    // Widened before the multiplication: a 32-bit product of 0x40000000 and 4 would wrap to 0 and
    // look like an empty transfer.
    const uint64_t total = static_cast<uint64_t>(count) * element_size;
    if (total <= 0xFFFFFFFFull) {
        bytes = static_cast<unsigned>(total);
        return true;
    }
    OmbrixPrintError(kSource, report_lines::transfer_too_large, name(),
                     " Incorrect data length of %u elements of %u bytes for %s with %s id = %u : Number of "
                     "bytes to transfer does not fit in 32 bits.\n",
                     count, static_cast<unsigned>(element_size), call, target, id);
    sc_stop();
    return false;
}

// Receives `byte_count` bytes from another module. The route is looked up by destination and
// element width together, so the same module may be unreachable for another width. With
// OMBRIX_NO_WAIT an empty FIFO gives OMBRIX_FIFO_EMPTY and leaves `data` untouched.
uint8_t abstract_module::ModuleReadInternal(unsigned destination, unsigned timeout, void* data,
                                            unsigned element_width, unsigned byte_count) {
    const unsigned own = service->get_id();
    if (timeout != OMBRIX_NO_WAIT && timeout != OMBRIX_WAIT_FOREVER) {
        OmbrixPrintError(kSource, 93, name(),
                         "Module %d is trying to read from module %d with an unsupported timeout./nUse "
                         "OMBRIX_WAIT_FOREVER and OMBRIX_NO_WAIT constants for timeout parameter.\n",
                         own, destination);
        sc_stop();
        return OMBRIX_ERROR;
    }
    auto* route = service->find_read_route(destination, element_width);
    if (route == nullptr) {
        OmbrixPrintError(
            kSource, 98, name(),
            "Cannot find port to use for communication from module %d to module %d with width %d.\n", own,
            destination, element_width);
        sc_stop();
        return OMBRIX_ERROR;
    }
    // Taken before the channel is examined and kept until the return, so that no other process
    // using this lock can take the word between nb_can_get and fifo_read, or mix its own words
    // into the message. A reader blocked on a missing word therefore keeps others waiting too.
    std::unique_lock<port_lock> hold(*route->lock);
    generic_get_if& channel = *route->channel;
    // A terminated port answers width 0 after its own report.
    unsigned width = route->channel_width;
    // The width is fetched at the first use and cached in the route. Zero doubles as "not yet
    // known", so a port that answers 0 is asked again next time.
    if (width == 0) width = route->channel_width = channel.get_width();
    // Zero is tested first because the remainder would otherwise divide by it. With a width of 4,
    // a request for 6 bytes leaves 2 over and is refused, since the channel carries whole words.
    if (width == 0 || byte_count % width != 0) {
        OmbrixPrintError(kSource, 109, name(),
                         " Incorrect data length of %d bytes for ModuleRead with module id = %d :\nNumber of "
                         "bytes to transfer is not a multiple of bus width (%d bytes).\n",
                         byte_count, destination, width);
        // Released first: the stop parks this process for good.
        hold.unlock();
        sc_stop();
        return OMBRIX_ERROR;
    }
    // Started after the checks, so a refused request opens no record. Both ways out below close
    // it, with OMBRIX_CHANNEL_FIFO_EMPTY or OMBRIX_CHANNEL_DONE.
    monitor.module_communication_start(OMBRIX_COMMUNICATION_MODULE_READ, own, destination, byte_count,
                                       timeout);
    if (timeout == OMBRIX_NO_WAIT && !channel.nb_can_get()) {
        // A failed attempt costs one module period. Without it, a loop that polls with
        // OMBRIX_NO_WAIT would never let simulated time advance, and the writer it depends on
        // could not run.
        wait(service->get_period());
        if (service->is_verbose()) {
            OmbrixPrintVerbose(
                name(),
                "ModuleRead found no message that satisfies source id[%d] destination id[%d] size "
                "[%d]. FIFO is empty.",
                own, destination, byte_count);
        }
        monitor.module_communication_end(OMBRIX_CHANNEL_FIFO_EMPTY);
        return OMBRIX_FIFO_EMPTY;
    }
    // Only the first word is known to be there; later ones are waited for.
    fifo_helper::fifo_read(channel, width, data, byte_count);
    monitor.module_communication_end(OMBRIX_CHANNEL_DONE);
    return OMBRIX_OK;
}

// Counterpart of ModuleReadInternal for sending, with the same order of checks, locking and
// records. With OMBRIX_NO_WAIT a full FIFO gives OMBRIX_FIFO_FULL before any byte is sent.
uint8_t abstract_module::ModuleWriteInternal(unsigned destination, unsigned timeout, const void* data,
                                             unsigned element_width, unsigned byte_count) {
    const unsigned own = service->get_id();
    if (timeout != OMBRIX_NO_WAIT && timeout != OMBRIX_WAIT_FOREVER) {
        OmbrixPrintError(kSource, 145, name(),
                         "Module %s (%d) is trying to write to module %d with an unsupported timeout./nUse "
                         "OMBRIX_WAIT_FOREVER and OMBRIX_NO_WAIT constants for timeout parameter.\n",
                         name(), own, destination);
        sc_stop();
        return OMBRIX_ERROR;
    }
    auto* route = service->find_write_route(destination, element_width);
    if (route == nullptr) {
        OmbrixPrintError(
            kSource, 150, name(),
            "Cannot find port to use for communication from module %d to module %d with width %d.\n", own,
            destination, element_width);
        sc_stop();
        return OMBRIX_ERROR;
    }
    // Covers both the nb_can_put test and the write, so a slot found free is not taken by another
    // process that uses this lock, and the words of one message stay together.
    std::unique_lock<port_lock> hold(*route->lock);
    generic_put_if& channel = *route->channel;
    unsigned width = route->channel_width;
    if (width == 0) width = route->channel_width = channel.get_width();
    if (width == 0 || byte_count % width != 0) {
        OmbrixPrintError(
            kSource, 161, name(),
            " Incorrect data length of %d bytes for ModuleWrite with module id = %d :\nNumber of "
            "bytes to transfer is not a multiple of bus width (%d bytes).\n",
            byte_count, destination, width);
        // Released first: the stop parks this process for good.
        hold.unlock();
        sc_stop();
        return OMBRIX_ERROR;
    }
    monitor.module_communication_start(OMBRIX_COMMUNICATION_MODULE_WRITE, own, destination, byte_count,
                                       timeout);
    // The test asks for room once, not for the whole message: a message of several words that
    // passes it is handed to fifo_write in full.
    if (timeout == OMBRIX_NO_WAIT && !channel.nb_can_put()) {
        // As with reads, the refusal takes one period so that a polling writer gives the reader
        // time to drain the FIFO.
        wait(service->get_period());
        if (service->is_verbose()) {
            OmbrixPrintVerbose(
                name(),
                "ModuleWrite cannot write message that satisfies source id[%d] destination id[%d] "
                "size [%d]. FIFO is full.",
                own, destination, byte_count);
        }
        monitor.module_communication_end(OMBRIX_CHANNEL_FIFO_FULL);
        return OMBRIX_FIFO_FULL;
    }
    fifo_helper::fifo_write(channel, width, data, byte_count);
    monitor.module_communication_end(OMBRIX_CHANNEL_DONE);
    return OMBRIX_OK;
}

// Reads one register through the port bound for the register file. An unknown register file stops
// the run, but a non-zero status from a known one is merely reported: the monitor gets the status
// itself, the caller just OMBRIX_ERROR, and the simulation continues.
uint8_t abstract_module::RegisterRead(unsigned register_file, unsigned register_id, unsigned* value) {
    const unsigned own = service->get_id();
    monitor.module_communication_start(OMBRIX_COMMUNICATION_REGISTER_READ, own, register_file, 4, 0);
    if (!service->isRegisterReadPossible(register_file)) {
        OmbrixPrintError(kSource, 195, name(), "Module %d could not find register file %d.\n", own,
                         register_file);
        sc_stop();
        return OMBRIX_ERROR;
    }
    const uint8_t r = (*service->getRegisterReadPort(register_file))->RegisterRead(own, register_id, value);
    if (r != 0) {
        OmbrixPrintError(kSource, 204, name(),
                         "Error %d occured as module %d was reading from register %d in register file %d.\n",
                         r, own, register_id, register_file);
    }
    monitor.module_communication_end(channel_status(r));
    return r == 0 ? OMBRIX_OK : OMBRIX_ERROR;
}

// Mirrors RegisterRead, including the split between a missing register file, which stops the run,
// and an error status, which the caller must check. `value` is passed on as a pointer and is not
// read here.
uint8_t abstract_module::RegisterWrite(unsigned register_file, unsigned register_id, unsigned* value) {
    const unsigned own = service->get_id();
    monitor.module_communication_start(OMBRIX_COMMUNICATION_REGISTER_WRITE, own, register_file, 4, 0);
    if (!service->isRegisterWritePossible(register_file)) {
        OmbrixPrintError(kSource, 218, name(), "Module %d could not find register file %d.\n", own,
                         register_file);
        sc_stop();
        return OMBRIX_ERROR;
    }
    const uint8_t r = (*service->getRegisterWritePort(register_file))->RegisterWrite(own, register_id, value);
    if (r != 0) {
        OmbrixPrintError(kSource, 227, name(),
                         "Error %d occured as module %d was writing to register %d in register file %d.\n", r,
                         own, register_id, register_file);
    }
    monitor.module_communication_end(channel_status(r));
    return r == 0 ? OMBRIX_OK : OMBRIX_ERROR;
}

// Reads whole 4-byte words from a device; 6 bytes are refused, 0 bytes pass this check. A failed
// transport is not visible as a return value: refuse_device_read reports it and parks the process,
// so a caller that gets control back after the transport has its data.
uint8_t abstract_module::DeviceReadInternal(unsigned device, uint64_t offset, void* data,
                                            unsigned byte_count) {
    const unsigned own = service->get_id();
    if (byte_count % 4 != 0) {
        OmbrixPrintError(
            kSource, 240, name(),
            " Incorrect data length of %d bytes for DeviceRead with device id = %d : Number of bytes "
            "to transfer is not a multiple of bus width (4 bytes).\n",
            byte_count, device);
        sc_stop();
        return OMBRIX_ERROR;
    }
    monitor.module_communication_start(OMBRIX_COMMUNICATION_DEVICE_READ, own, device, byte_count, 0);
    const uint8_t s = device_transport(device, offset, data, byte_count, tlm::TLM_READ_COMMAND);
    if (s != OMBRIX_OK) refuse_device_read(device, offset, s);
    monitor.module_communication_end(channel_status(s));
    return OMBRIX_OK;
}

// Checks a whole range without starting a transfer, taking a 64-bit count so that ranges beyond 32
// bits can be judged before they are narrowed. An empty range needs just a valid offset. A range
// that does not fit is reported as an invalid offset and stops the run, so false is not an answer
// to carry on from.
bool abstract_module::device_read_fits(unsigned device, uint64_t offset, uint64_t byte_count) {
    // byte_count < 2^36 and offset < 2^33 past the first test: no overflow.
    if (offset_inside(device, offset) &&
        (byte_count == 0 || offset_inside(device, offset + byte_count - 1))) {
        return true;
    }
    refuse_device_read(device, offset, OMBRIX_INVALID_OFFSET);
    return false;
}

// Shared by DeviceReadInternal and device_read_fits, so both word a refusal alike. `s` must be a
// failure status: OMBRIX_OK has no case of its own and would be reported as unrecoverable.
void abstract_module::refuse_device_read(unsigned device, uint64_t offset, uint8_t s) {
    const unsigned own = service->get_id();
    // The messages print the offset with %x, which takes 32 bits, so an offset of 0x100000004
    // appears as 0x4.
    const unsigned low_offset = static_cast<uint32_t>(offset);
    switch (s) {
        case OMBRIX_ADDRESS_ERROR:
            OmbrixPrintError(
                kSource, 250, name(),
                "Module %d is trying to read from an out-of-range offset (0x%x) into device %d.\n", own,
                low_offset, device);
            break;
        case OMBRIX_INVALID_OFFSET:
            OmbrixPrintError(kSource, 254, name(),
                             "Module %d is trying to read from device %d with an invalid offset 0x%x.\n", own,
                             device, low_offset);
            break;
        case OMBRIX_UNKNOWN_DESTINATION:
            OmbrixPrintError(kSource, 258, name(),
                             "Module %d is trying to read from an unknown destination %d on the bus.\nEither "
                             "destination id is incorrect or destination device is not bound.\n",
                             own, device);
            break;
        default:
            OmbrixPrintError(kSource, 262, name(),
                             "An unrecoverable error occured while module %d reading to device %d (Error "
                             "Code:%d).\n",
                             own, device, s);
            break;
    }
    sc_stop();
}

// Sends whole 4-byte words to a device. It follows the same path as DeviceReadInternal but words
// its own reports, which also give the module name. Each failing status ends in sc_stop.
uint8_t abstract_module::DeviceWriteInternal(unsigned device, uint64_t offset, const void* data,
                                             unsigned byte_count) {
    const unsigned own = service->get_id();
    const unsigned low_offset = static_cast<uint32_t>(offset);
    if (byte_count % 4 != 0) {
        OmbrixPrintError(kSource, 275, name(),
                         " Incorrect data length of %d bytes for DeviceWrite with device id = %d : Number of "
                         "bytes to transfer is not a multiple of bus width (4 bytes).\n",
                         byte_count, device);
        sc_stop();
        return OMBRIX_ERROR;
    }
    monitor.module_communication_start(OMBRIX_COMMUNICATION_DEVICE_WRITE, own, device, byte_count, 0);
    // A write command only reads the buffer.
    const uint8_t s =
        device_transport(device, offset, const_cast<void*>(data), byte_count, tlm::TLM_WRITE_COMMAND);
    switch (s) {
        case OMBRIX_OK:
            break;
        case OMBRIX_ADDRESS_ERROR:
            OmbrixPrintError(
                kSource, 285, name(),
                "Module %s (%d) is trying to write to an out-of-range offset (0x%x) into device %d.\n",
                name(), own, low_offset, device);
            sc_stop();
            break;
        case OMBRIX_INVALID_OFFSET:
            OmbrixPrintError(kSource, 289, name(),
                             "Module %s (%d) is trying to write to device %d with an invalid offset 0x%x.",
                             name(), own, device, low_offset);
            sc_stop();
            break;
        case OMBRIX_UNKNOWN_DESTINATION:
            OmbrixPrintError(
                kSource, 293, name(),
                "Module %s (%d) is trying to write to an unknown destination %d on the bus.\nEither "
                "destination id is incorrect or destination device is not bound.\n",
                name(), own, device);
            sc_stop();
            break;
        default:
            OmbrixPrintError(
                kSource, 297, name(),
                "An unrecoverable error occured while module %s (%d) writing to device %d (Error "
                "Code:%d).\n",
                name(), own, device, s);
            sc_stop();
            break;
    }
    monitor.module_communication_end(channel_status(s));
    return OMBRIX_OK;
}

// The range test must come before the cast: 0x100000004 would otherwise be cut to 4 and could pass
// as a valid offset.
bool abstract_module::offset_inside(unsigned device, uint64_t offset) {
    return offset <= 0xFFFFFFFFull &&
           ombrixlib_global::is_offset_valid(device, static_cast<uint32_t>(offset));
}

// Carries out a device read or write and returns a status without reporting anything; the callers
// turn it into messages. It calls wait, so it has to run in a thread process. `data` must hold
// `byte_count` bytes, and is filled or read depending on `command`.
uint8_t abstract_module::device_transport(unsigned device, uint64_t offset, void* data, unsigned byte_count,
                                          tlm::tlm_command command) {
    // The transfer must stay inside the addressed device: an offset past 32 bits is not cut down, and the
    // last byte is checked as well as the first.
    if (!offset_inside(device, offset)) return OMBRIX_INVALID_OFFSET;
    // Tested before the port index and width are looked up further down, which rely on a route for
    // this device.
    if (!service->has_device_route(device)) return OMBRIX_UNKNOWN_DESTINATION;
    // Routed, but without a window the bus address would be made up.
    if (ombrixlib_global::get_base_address(device) == ombrixlib_global::unknown_address()) {
        return OMBRIX_UNKNOWN_DESTINATION;
    }
    // Checks the last byte, not the one after it, so a transfer may end exactly at the device's
    // edge. The sum is 64-bit: offset 0xFFFFFFFC with 8 bytes gives 0x100000003 and is refused
    // instead of wrapping to 3. An empty transfer has no last byte, and at offset 0 the
    // subtraction would wrap.
    if (byte_count > 0 && !offset_inside(device, offset + byte_count - 1)) return OMBRIX_INVALID_OFFSET;

    uint32_t address = device_bus_base(device) + static_cast<uint32_t>(offset);

    tlm::tlm_generic_payload payload;
    payload.set_command(command);
    // In TLM a null byte enable pointer means that all bytes of the access count.
    payload.set_byte_enable_ptr(nullptr);
    payload.set_byte_enable_length(0);
    payload.set_dmi_allowed(false);
    payload.set_streaming_width(4);
    tlm_utility::set_source_id(&payload, service->get_id());
    tlm_utility::set_destination_id(&payload, device);
    tlm_utility::set_priority(&payload, service->get_priority());
    sc_core::sc_time delay = sc_core::SC_ZERO_TIME;

    const int port = service->get_device_index(device);
    const int width = service->get_device_interconnect_width(device);
    // Starts as OK so that a transfer needing no access counts as a success.
    tlm::tlm_response_status status = tlm::TLM_OK_RESPONSE;
    unsigned rest = byte_count;
    unsigned char* position = static_cast<unsigned char*>(data);
    const unsigned accesses = tlm_helper::number_of_required_accesses(byte_count, width);
    for (unsigned i = 0; i < accesses; ++i) {
        // The last access may be shorter than the interconnect. With 12 bytes and a width of 8,
        // the first chunk is 8 and the second is min(4, 8) = 4, while address and data pointer
        // have moved on by 8.
        const unsigned chunk = std::min(rest, static_cast<unsigned>(width));
        payload.set_address(address);
        // The payload is reused, so the response of the previous access has to be cleared; a
        // target that does not answer would otherwise seem to have succeeded.
        payload.set_response_status(tlm::TLM_INCOMPLETE_RESPONSE);
        payload.set_data_length(chunk);
        payload.set_data_ptr(position);
        // `delay` is passed on from access to access, so each target adds its latency to the sum
        // of those before it.
        device_ports[port]->access(payload, delay);
        status = payload.get_response_status();
        // Chunks already transferred stay transferred, and the delay gathered up to the failure is
        // still waited for below.
        if (status != tlm::TLM_OK_RESPONSE) break;
        address += chunk;
        position += chunk;
        rest -= chunk;
    }
    // One wait for the whole transfer: the slaves only annotate.
    if (delay != sc_core::SC_ZERO_TIME) wait(delay);
    return tlm_utility::TLM2OmbrixStatus(status);
}

// Lets `n` module periods pass: with a period of 10 ns, n = 3 waits 30 ns. The argument of this
// wait is an sc_time, so it does not come back through wait(int).
void abstract_module::hw_compute_latency(int n) { wait(service->get_period() * static_cast<double>(n)); }

// Replaces SystemC's own meaning of an integer wait, which counts triggers of the static
// sensitivity: in a module, wait(5) means five of its periods and needs no clock.
void abstract_module::wait(int n) { hw_compute_latency(n); }

// Stops the run as a failure and suspends the caller, so the return statements after calls to it
// are not reached in normal running. Local objects are not destroyed while the process is parked,
// which is why a held port lock must be released before the call. It must be called from a thread
// process, as it waits.
void abstract_module::sc_stop() {
    OmbrixPrintWarning(
        name(), "This module has requested the END OF THE SIMULATION\nWaiting for SystemC to terminate...");
    stop_run(stop_cause::failure);
    wait(forever());
}
