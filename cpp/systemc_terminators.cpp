/*
 * Implements placeholder channels for unconnected ports: a call is reported as an error under its
 * class name and a fixed number, and a method with a result then answers that nothing is available
 * or that the access failed. None of the methods keeps state, so one instance can serve any number
 * of ports. The factories at the end hand out these instances as references to their interfaces.
 */
#include "cpp/systemc_terminators.h"

#include "cpp/OmbrixDisplayImpl.h"
#include "cpp/ombrix_status.h"

namespace {

// The report names the class, and the line is fixed per operation so that a log tells which call was made.
void report(const char* terminator, int line) {
    // The number is a constant rather than __LINE__, so it stays the same when code moves. A new
    // method needs a number not yet used here.
    OmbrixPrintError("cpp/systemc_terminators", line, terminator, "terminator access\n");
}

// Never notified, and leaked like the terminators that hand it out.
const sc_core::sc_event& m_event() {
    // One event serves all four ok_to_get() and ok_to_put() methods; a wait on it without a
    // timeout does not end.
    static sc_core::sc_event* const event = new sc_core::sc_event();
    return *event;
}

const char* const kRead = "fifo_read_if_terminator";
const char* const kWrite = "fifo_write_if_terminator";
const char* const kPut = "generic_put_terminator";
const char* const kGet = "generic_get_terminator";

}  // namespace

// fifo_read_if_terminator

unsigned int fifo_read_if_terminator::get_threshold_from_read_interface() {
    report(kRead, 29);
    return 0;
}

// The value is dropped: after a set of 4 the matching getter still answers 0.
void fifo_read_if_terminator::set_threshold_from_read_interface(unsigned int) { report(kRead, 34); }

void fifo_read_if_terminator::set_interruption_enable_from_read_interface(bool) { report(kRead, 38); }

// Does not wait for a word as a blocking read would. The caller's buffer keeps its old content,
// and with no return value only the report shows that nothing was read.
void fifo_read_if_terminator::get(void*) { report(kRead, 42); }

bool fifo_read_if_terminator::nb_can_get() const {
    report(kRead, 46);
    return false;
}

// The same answer as for an empty FIFO, so a caller that retries in a loop draws one error report
// per attempt.
bool fifo_read_if_terminator::nb_get(void*) {
    report(kRead, 51);
    return false;
}

const sc_core::sc_event& fifo_read_if_terminator::ok_to_get() const {
    report(kRead, 56);
    return m_event();
}

// A caller that divides by the width or sizes a buffer from it must allow for 0.
unsigned int fifo_read_if_terminator::get_width() const {
    report(kRead, 61);
    return 0;
}

// As size() is 0 too, the FIFO looks empty and full at once: there are 0 words to read and 0 - 0 =
// 0 places to fill.
int fifo_read_if_terminator::used() const {
    report(kRead, 66);
    return 0;
}

int fifo_read_if_terminator::size() const {
    report(kRead, 71);
    return 0;
}

void fifo_read_if_terminator::debug() const { report(kRead, 76); }

// The reference argument is not assigned, so the caller must test the result before it uses the
// word.
bool fifo_read_if_terminator::nb_peek(unsigned int&, int) const {
    report(kRead, 80);
    return false;
}

bool fifo_read_if_terminator::nb_poke(const unsigned int&, int) {
    report(kRead, 85);
    return false;
}

// fifo_write_if_terminator

unsigned int fifo_write_if_terminator::get_threshold_from_write_interface() {
    report(kWrite, 92);
    return 0;
}

void fifo_write_if_terminator::set_threshold_from_write_interface(unsigned int) { report(kWrite, 97); }

void fifo_write_if_terminator::set_interruption_enable_from_write_interface(bool) { report(kWrite, 101); }

// The word is discarded without waiting for room, and the caller gets no sign of it but the
// report.
void fifo_write_if_terminator::put(const void*) { report(kWrite, 105); }

// Agrees with nb_put(), so a caller that asks first does not attempt the put.
bool fifo_write_if_terminator::nb_can_put() const {
    report(kWrite, 109);
    return false;
}

bool fifo_write_if_terminator::nb_put(const void*) {
    report(kWrite, 114);
    return false;
}

// A writer that waits here after a refused nb_put() is parked, while the other processes run on.
const sc_core::sc_event& fifo_write_if_terminator::ok_to_put() const {
    report(kWrite, 119);
    return m_event();
}

unsigned int fifo_write_if_terminator::get_width() const {
    report(kWrite, 124);
    return 0;
}

int fifo_write_if_terminator::used() const {
    report(kWrite, 129);
    return 0;
}

int fifo_write_if_terminator::size() const {
    report(kWrite, 134);
    return 0;
}

void fifo_write_if_terminator::debug() const { report(kWrite, 139); }

bool fifo_write_if_terminator::nb_peek(unsigned int&, int) const {
    report(kWrite, 143);
    return false;
}

bool fifo_write_if_terminator::nb_poke(const unsigned int&, int) {
    report(kWrite, 148);
    return false;
}

// generic_put_terminator

void generic_put_terminator::put(const void*) { report(kPut, 156); }

bool generic_put_terminator::nb_can_put() const {
    report(kPut, 160);
    return false;
}

// False means that the word was not taken and still belongs to the caller, as with a full channel.
bool generic_put_terminator::nb_put(const void*) {
    report(kPut, 165);
    return false;
}

const sc_core::sc_event& generic_put_terminator::ok_to_put() const {
    report(kPut, 170);
    return m_event();
}

unsigned int generic_put_terminator::get_width() const {
    report(kPut, 175);
    return 0;
}

// generic_get_terminator

void generic_get_terminator::get(void*) { report(kGet, 183); }

bool generic_get_terminator::nb_can_get() const {
    report(kGet, 187);
    return false;
}

// The buffer is left unwritten, so its content is valid only if the caller had set it before.
bool generic_get_terminator::nb_get(void*) {
    report(kGet, 192);
    return false;
}

unsigned int generic_get_terminator::get_width() const {
    report(kGet, 197);
    return 0;
}

const sc_core::sc_event& generic_get_terminator::ok_to_get() const {
    report(kGet, 202);
    return m_event();
}

// Register and memory-map terminators

uint8_t register_read_if_terminator::RegisterRead(uint32_t, uint32_t, uint32_t*) {
    // The value pointer is not dereferenced, so even a null one is harmless here; the caller has
    // to check the status before it uses the value.
    report("register_read_if_terminator", 209);
    return OMBRIX_GENERIC_ERROR;
}

uint8_t register_write_if_terminator::RegisterWrite(uint32_t, uint32_t, const uint32_t*) {
    report("register_write_if_terminator", 216);
    return OMBRIX_GENERIC_ERROR;
}

// The delay stays as it was, so the failed access costs no simulated time. The initiator learns of
// the failure from the response status.
void mm_if_terminator::access(tlm::tlm_generic_payload& payload, sc_core::sc_time&) {
    report("mm_if_terminator", 223);
    payload.set_response_status(tlm::TLM_GENERIC_ERROR_RESPONSE);
}

// Factories: one instance per class, created on first use with thread-safe static initialisation, never
// destroyed.

memory_map_if& mm_terminator() {
    static mm_if_terminator* const terminator = new mm_if_terminator();
    return *terminator;
}

register_read_if& register_read_terminator() {
    static register_read_if_terminator* const terminator = new register_read_if_terminator();
    return *terminator;
}

register_write_if& register_write_terminator() {
    static register_write_if_terminator* const terminator = new register_write_if_terminator();
    return *terminator;
}

// A port that reads words needs the get side, whose nb_can_get() answers false.
generic_get_if& stream_slave_terminator() {
    static generic_get_terminator* const terminator = new generic_get_terminator();
    return *terminator;
}

generic_put_if& stream_master_terminator() {
    static generic_put_terminator* const terminator = new generic_put_terminator();
    return *terminator;
}

// The generic get terminator would not do here: a FIFO port also calls the level, threshold, peek
// and poke methods.
fifo_read_if& fifo_read_terminator() {
    static fifo_read_if_terminator* const terminator = new fifo_read_if_terminator();
    return *terminator;
}

fifo_write_if& fifo_write_terminator() {
    static fifo_write_if_terminator* const terminator = new fifo_write_if_terminator();
    return *terminator;
}
