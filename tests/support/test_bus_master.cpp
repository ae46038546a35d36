/*
 * Turns a BusAccess into a generic payload, sends it through the port and records what came back.
 * The script thread, read and both writes all end in transact, which may wait and so must be
 * called from a SystemC thread.
 */
#include "tests/support/test_bus_master.h"

#include <cstring>

#include "cpp/tlm_utility.h"

namespace test_support {

uint32_t BusResult::word() const {
    uint32_t value = 0;
    if (data.size() >= sizeof value) std::memcpy(&value, data.data(), sizeof value);
    return value;
}

TestBusMaster::TestBusMaster(const sc_core::sc_module_name& name) : sc_core::sc_module(name), port("port") {
    SC_HAS_PROCESS(TestBusMaster);
    SC_THREAD(run_script);
}

void TestBusMaster::run_script() {
    for (const BusAccess& access : script) {
        // An entry whose time has already passed is issued at once, so a long earlier access
        // pushes later ones back.
        if (access.at > sc_core::sc_time_stamp()) sc_core::wait(access.at - sc_core::sc_time_stamp());
        transact(access);
    }
}

BusResult TestBusMaster::transact(const BusAccess& access) {
    std::vector<unsigned char> buffer(access.data);
    // With two data bytes and length 4, bytes 2 and 3 become zero. Data longer than length stays
    // in the buffer, but the payload and the result cover only the first length bytes.
    if (buffer.size() < access.length) buffer.resize(access.length, 0);
    std::vector<unsigned char> enables(access.byte_enables);

    tlm::tlm_generic_payload payload;
    payload.set_command(access.command);
    payload.set_address(access.address);
    payload.set_data_ptr(buffer.data());
    payload.set_data_length(access.length);
    payload.set_streaming_width(access.length);
    payload.set_dmi_allowed(false);
    if (!enables.empty()) {
        payload.set_byte_enable_ptr(enables.data());
        payload.set_byte_enable_length(static_cast<unsigned int>(enables.size()));
    }
    payload.set_response_status(tlm::TLM_INCOMPLETE_RESPONSE);
    if (access.source_id) tlm_utility::set_source_id(&payload, *access.source_id);
    if (access.destination_id) tlm_utility::set_destination_id(&payload, *access.destination_id);
    if (access.debug) tlm_utility::set_debug_transaction(&payload);

    BusResult result;
    result.start = sc_core::sc_time_stamp();
    sc_core::sc_time delay = access.delay;
    port->access(payload, delay);
    result.delay = delay;
    result.status = payload.get_response_status();
    // A zero delay skips the wait, which would otherwise cost a delta cycle.
    if (delay != sc_core::SC_ZERO_TIME) sc_core::wait(delay);
    result.end = sc_core::sc_time_stamp();
    result.data.assign(buffer.begin(), buffer.begin() + access.length);
    // Stored after the wait, so overlapping calls from several threads are listed in order of
    // completion.
    m_results.push_back(result);
    return result;
}

BusResult TestBusMaster::read(uint64_t address, unsigned int length) {
    BusAccess access;
    access.address = address;
    access.length = length;
    return transact(access);
}

BusResult TestBusMaster::write(uint64_t address, uint32_t value) {
    // The bytes go out in host order: on a little-endian host 0x11223344 is sent as 44 33 22 11.
    std::vector<unsigned char> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return write(address, bytes);
}

BusResult TestBusMaster::write(uint64_t address, const std::vector<unsigned char>& bytes) {
    BusAccess access;
    access.command = tlm::TLM_WRITE_COMMAND;
    access.address = address;
    access.data = bytes;
    access.length = static_cast<unsigned int>(bytes.size());
    return transact(access);
}

}  // namespace test_support
