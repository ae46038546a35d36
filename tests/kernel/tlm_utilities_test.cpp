// Payload extensions, status conversions, register-access checks, access counts, and the forwarding and word
// transfer helpers.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <systemc>
#include <tlm>
#include <vector>

#include "cpp/fifo_helper.h"
#include "cpp/generic_fifo.h"
#include "cpp/register_slave.h"
#include "cpp/slave_helper.h"
#include "cpp/systemc_terminators.h"
#include "cpp/tlm_helper.h"
#include "cpp/tlm_utility.h"
#include "tests/support/print_capture.h"
#include "tests/support/recording_slave.h"
#include "tests/support/test_bench.h"
#include "tests/support/test_bus_master.h"

namespace {

// The 32-bit value that an id reads as when nothing has set it.
constexpr uint32_t U = 0xFFFFFFFFu;

}  // namespace

TEST(PayloadExtensions, AbsentExtensionsReadUnknown) {
    tlm::tlm_generic_payload payload;
    EXPECT_EQ(tlm_utility::get_source_id(&payload), U);
    EXPECT_EQ(tlm_utility::get_destination_id(&payload), U);
    EXPECT_EQ(tlm_utility::TLMGetBusMasterID(&payload), U);
    EXPECT_EQ(tlm_utility::TLMGetBridgedBusMasterID(&payload), U);
    // Priority has its own unknown value of 0xFF, not the 32-bit one used for the ids.
    EXPECT_EQ(tlm_utility::get_priority(&payload), 0xFF);
    EXPECT_FALSE(tlm_utility::is_debug_transaction(&payload));
}

TEST(PayloadExtensions, SettersCreateOnceAndKeepOtherFieldsUnknown) {
    tlm::tlm_generic_payload payload;
    // The payload has no extension yet, so this first setter has to create one. Only the
    // destination gets a value; the source must still read as unknown.
    tlm_utility::set_destination_id(&payload, 7);
    EXPECT_EQ(tlm_utility::get_source_id(&payload), U) << "a created extension starts unknown";
    EXPECT_EQ(tlm_utility::get_destination_id(&payload), 7u);
    // The address is remembered to prove reuse. The payload keeps ownership, so the pointer must
    // not be deleted here.
    const tlm_utility::IdExtension* first = payload.get_extension<tlm_utility::IdExtension>();
    tlm_utility::set_destination_id(&payload, 8);
    tlm_utility::set_source_id(&payload, 10);
    EXPECT_EQ(payload.get_extension<tlm_utility::IdExtension>(), first)
        << "later setters reuse the extension";
    EXPECT_EQ(tlm_utility::get_destination_id(&payload), 8u);
    EXPECT_EQ(tlm_utility::get_source_id(&payload), 10u);

    tlm_utility::set_debug_transaction(&payload);
    const tlm_utility::DebugExtension* debug = payload.get_extension<tlm_utility::DebugExtension>();
    // Marking the same payload twice must neither replace nor duplicate the extension, which the
    // address comparison below shows.
    tlm_utility::set_debug_transaction(&payload);
    EXPECT_EQ(payload.get_extension<tlm_utility::DebugExtension>(), debug) << "one debug mark";
    EXPECT_TRUE(tlm_utility::is_debug_transaction(&payload));

    tlm_utility::set_priority(&payload, 3);
    tlm_utility::TLMSetBusMasterID(&payload, 21);
    tlm_utility::TLMSetBridgedBusMasterID(&payload, 22);
    EXPECT_EQ(tlm_utility::get_priority(&payload), 3);
    EXPECT_EQ(tlm_utility::TLMGetBusMasterID(&payload), 21u);
    EXPECT_EQ(tlm_utility::TLMGetBridgedBusMasterID(&payload), 22u);

    // clone and copy_from carry every field: a deep copy of the payload has the same values.
    tlm::tlm_generic_payload copy;
    // The target has no extensions, so TLM calls clone on each one of the source. A field
    // forgotten in clone would read as unknown or as a default in the checks below.
    copy.deep_copy_from(payload);
    EXPECT_EQ(tlm_utility::get_source_id(&copy), 10u);
    EXPECT_EQ(tlm_utility::get_destination_id(&copy), 8u);
    EXPECT_EQ(tlm_utility::get_priority(&copy), 3);
    EXPECT_EQ(tlm_utility::TLMGetBusMasterID(&copy), 21u);
    EXPECT_EQ(tlm_utility::TLMGetBridgedBusMasterID(&copy), 22u);
    EXPECT_TRUE(tlm_utility::is_debug_transaction(&copy));
    // The copies must be separate objects: each payload frees its own extensions when destroyed,
    // and a shared one would be freed twice.
    EXPECT_NE(copy.get_extension<tlm_utility::IdExtension>(),
              payload.get_extension<tlm_utility::IdExtension>());
    tlm_utility::set_source_id(&payload, 11);
    // Here the target already holds the extensions, so TLM goes through copy_from instead of
    // clone. The source id changes from 10 to 11 to make that path visible.
    copy.update_extensions_from(payload);
    EXPECT_EQ(tlm_utility::get_source_id(&copy), 11u);
}

TEST(StatusConversions, BothDirections) {
    struct ToOmbrix {
        tlm::tlm_response_status tlm;
        uint8_t ombrix;
    };
    // Only address errors (5) and burst errors (8) keep a code of their own. The remaining
    // failures, including an incomplete response, collapse to 6.
    const ToOmbrix to_ombrix[] = {
        {tlm::TLM_OK_RESPONSE, 0},
        {tlm::TLM_INCOMPLETE_RESPONSE, 6},
        {tlm::TLM_GENERIC_ERROR_RESPONSE, 6},
        {tlm::TLM_ADDRESS_ERROR_RESPONSE, 5},
        {tlm::TLM_COMMAND_ERROR_RESPONSE, 6},
        {tlm::TLM_BURST_ERROR_RESPONSE, 8},
        {tlm::TLM_BYTE_ENABLE_ERROR_RESPONSE, 6},
    };
    for (const ToOmbrix& c : to_ombrix) {
        EXPECT_EQ(tlm_utility::TLM2OmbrixStatus(c.tlm), c.ombrix) << c.tlm;
    }
    struct ToTlm {
        uint8_t ombrix;
        tlm::tlm_response_status tlm;
    };
    // The way back is coarser: 0 means success and the other listed codes become the generic
    // error. A round trip therefore loses detail, as an address error turns into 5 and 5 returns
    // as a generic error.
    const ToTlm to_tlm[] = {
        {0, tlm::TLM_OK_RESPONSE},
        {1, tlm::TLM_GENERIC_ERROR_RESPONSE},
        {3, tlm::TLM_GENERIC_ERROR_RESPONSE},
        {5, tlm::TLM_GENERIC_ERROR_RESPONSE},
        {255, tlm::TLM_GENERIC_ERROR_RESPONSE},
    };
    for (const ToTlm& c : to_tlm) {
        // The cast makes a failure message show the code as a number; a uint8_t would be streamed
        // as a character.
        EXPECT_EQ(tlm_utility::Ombrix2TLMStatus(c.ombrix), c.tlm) << static_cast<int>(c.ombrix);
    }
}

TEST(TlmHelper, IsTransactionValid) {
    // The length cases share this first line of the report, and each adds its own second line with
    // the printed length and address.
    const std::string length_header = "\nOmbrixLib Error  : [top.slave](cpp/tlm_helper:29)\n";
    const std::string enable_report =
        "\nOmbrixLib Error  : [top.slave](cpp/tlm_helper:35)\n"
        "Command cannot be executed because this slave does not accept byte enables.\n\n";
    struct Case {
        const char* name;
        unsigned int length;
        uint64_t address;
        bool byte_enables;
        unsigned int byte_enable_length;
        bool valid;
        tlm::tlm_response_status response;
        std::string output;
    };
    // The length is checked before the byte enables. The entry with 8 bytes and byte enables
    // breaks both rules, yet expects only the length report and a burst error. Its address
    // 0x1A4000010 is printed as 0XA4000010, because the ninth hexadecimal digit is dropped.
    const Case cases[] = {
        {"plain word", 4, 0xA4000000, false, 0, true, tlm::TLM_INCOMPLETE_RESPONSE, ""},
        // Printed with %#X: the address keeps its low 32 bits, a zero value has no prefix.
        {"8 bytes with byte enables", 8, 0x1A4000010, true, 4, false, tlm::TLM_BURST_ERROR_RESPONSE,
         length_header + "Data length [0X8] at address [0XA4000010] cannot be accepted because it must be "
                         "equal to 4.\n\n"},
        {"empty", 0, 0x0, false, 0, false, tlm::TLM_BURST_ERROR_RESPONSE,
         length_header +
             "Data length [0] at address [0] cannot be accepted because it must be equal to 4.\n\n"},
        {"byte enables of length 0", 4, 0xA4000004, true, 0, false, tlm::TLM_BYTE_ENABLE_ERROR_RESPONSE,
         enable_report},
    };
    for (const Case& c : cases) {
        unsigned char data[8] = {};
        unsigned char enables[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        tlm::tlm_generic_payload payload;
        payload.set_address(c.address);
        payload.set_data_ptr(data);
        payload.set_data_length(c.length);
        // A valid transaction must leave the status alone, so the plain word still reads as
        // incomplete after the check.
        payload.set_response_status(tlm::TLM_INCOMPLETE_RESPONSE);
        // The pointer alone marks byte enables as present. That is why the entry with pointer set
        // and length 0 is still refused.
        if (c.byte_enables) {
            payload.set_byte_enable_ptr(enables);
            payload.set_byte_enable_length(c.byte_enable_length);
        }
        test_support::PrintCapture capture;
        EXPECT_EQ(tlm_helper::isTransactionValid(payload, "top.slave"), c.valid) << c.name;
        EXPECT_EQ(payload.get_response_status(), c.response) << c.name;
        EXPECT_EQ(capture.text(), c.output) << c.name;
    }
}

// The FIFO adapters serve an ignore command as a read, the other register slaves as a write.
TEST(RegisterSlave, DispatchByCommand) {
    using register_slave::other_commands;
    struct Case {
        tlm::tlm_command command;
        other_commands other;
        const char* half;
    };
    // The second column matters only for the ignore command; reads and writes reach their own half
    // whichever way the others are sent.
    const Case cases[] = {
        {tlm::TLM_READ_COMMAND, other_commands::to_write, "read"},
        {tlm::TLM_WRITE_COMMAND, other_commands::to_write, "write"},
        {tlm::TLM_IGNORE_COMMAND, other_commands::to_write, "write"},
        {tlm::TLM_READ_COMMAND, other_commands::to_read, "read"},
        {tlm::TLM_WRITE_COMMAND, other_commands::to_read, "write"},
        {tlm::TLM_IGNORE_COMMAND, other_commands::to_read, "read"},
    };
    for (const Case& c : cases) {
        tlm::tlm_generic_payload payload;
        payload.set_command(c.command);
        // Both callbacks append to this string, so serving both halves would give "readwrite" and
        // serving neither would leave it empty. Either result fails the comparison.
        std::string served;
        register_slave::dispatch(
            payload, c.other, [&] { served += "read"; }, [&] { served += "write"; });
        EXPECT_EQ(served, c.half) << "command " << c.command << ", others to "
                                  << (c.other == other_commands::to_read ? "read" : "write");
    }
}

TEST(TlmHelper, TransactionParameters) {
    uint32_t words[2] = {0x11223344u, 0x55667788u};
    tlm::tlm_generic_payload payload;
    // Wider than 32 bits on purpose: the parameters carry only the low half, so 0x1A400001C
    // becomes 0xA400001C.
    payload.set_address(0x1A400001Cull);
    payload.set_data_ptr(reinterpret_cast<unsigned char*>(words));
    payload.set_data_length(4);
    // The offset is handed through as given and is not computed from the address.
    transaction_parameters p = tlm_helper::getTransactionParameters(payload, 0xC);
    EXPECT_EQ(p.source_id, U);
    EXPECT_EQ(p.address, 0xA400001Cu);
    EXPECT_EQ(p.offset, 0xCu);
    EXPECT_EQ(p.length, 4u);
    // The parameters point at the caller's own words, so the data must stay alive for as long as
    // they are used.
    EXPECT_EQ(p.data, words);
    tlm_utility::set_source_id(&payload, 10);
    EXPECT_EQ(tlm_helper::getTransactionParameters(payload, 0).source_id, 10u);
    EXPECT_EQ(payload.get_data_length(), 4u) << "nothing changed";
}

TEST(TlmHelper, NumberOfRequiredAccesses) {
    struct Case {
        unsigned int bytes;
        int width;
        unsigned int accesses;
    };
    // The count is bytes divided by width, rounded up: 5 bytes at width 4 need 2 accesses.
    // Rounding by adding width - 1 in 32 bits would break at the top of the range: 0xFFFFFFFF + 3
    // wraps to 2, and 2 / 4 gives 0 instead of 0x40000000. In the last entry two accesses cover
    // 0xFFFFFFFE bytes, and the one left over needs a third.
    const Case cases[] = {
        {0, 4, 0},
        {4, 4, 1},
        {5, 4, 2},
        {76800, 8, 9600},
        {12, 8, 2},
        {2048, 1024, 2},
        // Near 2^32 the count must not wrap.
        {0xFFFFFFFFu, 1, 0xFFFFFFFFu},
        {0xFFFFFFFFu, 4, 0x40000000u},
        {0xFFFFFFFDu, 8, 0x20000000u},
        {0xFFFFFFFFu, 0x7FFFFFFF, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tlm_helper::number_of_required_accesses(c.bytes, c.width), c.accesses)
            << c.bytes << " / " << c.width;
    }
}

TEST(TlmHelperDeathTest, WidthBelowOneIsRefused) {
    // Zero would divide by zero and a negative width has no meaning. EXPECT_EXIT runs the call in
    // a child process, so the abort does not end the test program, and the empty pattern accepts
    // any error output.
    for (int width : {0, -4}) {
        // The precondition's assertion ends the process.
        EXPECT_EXIT(tlm_helper::number_of_required_accesses(8, width), testing::KilledBySignal(SIGABRT), "")
            << width;
    }
}

namespace {

// A word channel that counts how often its width is asked for and hands out numbered words.
struct counting_channel : generic_get_if, generic_put_if {
    // Mutable because get_width is const but still has to count its calls.
    mutable int width_asked = 0;
    // Each word read adds 0x01010101, so the sequence runs 0x01020304, 0x02030405, 0x03040506 and
    // so on. All four bytes change from word to word, which exposes a skipped, repeated or shifted
    // word.
    unsigned int next = 0x01020304u;
    std::vector<uint32_t> received;
    // Nothing in this channel notifies the event; it exists so that ok_to_get and ok_to_put have
    // something to return.
    sc_core::sc_event never;
    unsigned int get_width() const override {
        ++width_asked;
        return 4;
    }
    void get(void* word) override {
        std::memcpy(word, &next, 4);
        next += 0x01010101u;
    }
    bool nb_can_get() const override { return true; }
    bool nb_get(void* word) override {
        get(word);
        return true;
    }
    const sc_core::sc_event& ok_to_get() const override { return never; }
    void put(const void* word) override {
        uint32_t w;
        // Copying by bytes makes no demand on the alignment of the caller's word.
        std::memcpy(&w, word, 4);
        received.push_back(w);
    }
    bool nb_can_put() const override { return true; }
    bool nb_put(const void* word) override {
        put(word);
        return true;
    }
    const sc_core::sc_event& ok_to_put() const override { return never; }
};

struct helper_bench : test_support::TestBench {
    sc_core::sc_port<memory_map_if> single{"single"};
    sc_core::sc_port<memory_map_if> array[3];
    // A size of 0 lifts the limit on the number of bindings, whereas the default allows one.
    sc_core::sc_port<memory_map_if, 0> multi{"multi"};
    test_support::RecordingSlave slaves[3];
    sc_core::sc_port<generic_get_if> words_in{"words_in"};
    sc_core::sc_port<generic_put_if> words_out{"words_out"};
    sc_core::sc_port<generic_get_if> unbound_in{"unbound_in"};
    counting_channel channel;
    test_support::TestBusMaster master{"master"};
    test_support::RecordingSlave kit_slave;

    explicit helper_bench(const sc_core::sc_module_name& name = "bench") : TestBench(name) {
        single.bind(slaves[0]);
        for (int i = 0; i < 3; ++i) {
            array[i].bind(slaves[i]);
            // Bound in reverse, so that index 0 means slave 2 here but slave 0 in the array. A
            // helper that mixed up the two kinds of index would reach the wrong slave.
            multi.bind(slaves[2 - i]);
        }
        words_in.bind(channel);
        words_out.bind(channel);
        // Bound explicitly to the terminator, which makes this port behave as an unconnected one.
        unbound_in.bind(stream_slave_terminator());
        master.port.bind(kit_slave);
        // The three tests keep out of each other's way: the first uses the slaves array, the
        // second the channel, the third the master with its own slave. The word sequence and
        // access counts they expect depend on that separation.
        add_test("slave_helper", &helper_bench::test_slave_helper);
        add_test("fifo_helper", &helper_bench::test_fifo_helper);
        add_test("kit", &helper_bench::test_kit);
    }

    void clear() {
        for (auto& s : slaves) s.clear();
    }

    void test_slave_helper() {
        tlm::tlm_generic_payload payload;
        unsigned char data[4] = {};
        payload.set_data_ptr(data);
        payload.set_data_length(4);
        payload.set_command(tlm::TLM_READ_COMMAND);
        sc_core::sc_time delay(1, sc_core::SC_NS);
        // Each slave adds 2 ns to the incoming 1 ns, so every case below must end at 3 ns.
        for (auto& s : slaves) s.added_delay = sc_core::sc_time(2, sc_core::SC_NS);

        struct Case {
            const char* name;
            std::function<void()> call;
            int slave;  // which slave must see the access
        };
        // An index on a pointer to plain ports picks an array element, while on the multi-port it
        // picks one of its bindings. Both readings are covered, the multi-port one by pointer and
        // by reference.
        const Case cases[] = {
            {"single", [&] { slave_helper::access(&single, payload, delay); }, 0},
            {"array index 2", [&] { slave_helper::indexed_access(array, 2, payload, delay); }, 2},
            {"array index 1", [&] { slave_helper::indexed_access(&array[0], 1, payload, delay); }, 1},
            // The multi-port's bindings are slaves 2, 1, 0 in binding order.
            {"multi-port by pointer", [&] { slave_helper::indexed_access(&multi, 0, payload, delay); }, 2},
            {"multi-port by reference", [&] { slave_helper::indexed_access(multi, 2, payload, delay); }, 0},
        };
        for (const Case& c : cases) {
            clear();
            // The callee adds to this variable, so without the reset the expected 3 ns would hold
            // only for the first case.
            delay = sc_core::sc_time(1, sc_core::SC_NS);
            c.call();
            for (int i = 0; i < 3; ++i) {
                // All three slaves are inspected, so an access that also reached a second slave
                // would fail.
                EXPECT_EQ(slaves[i].accesses().size(), i == c.slave ? 1u : 0u) << c.name << " slave " << i;
            }
            EXPECT_EQ(delay, sc_core::sc_time(3, sc_core::SC_NS))
                << c.name << ": the callee's delay comes back";
        }
    }

    void test_fifo_helper() {
        // 0 bytes: no word moves, the width is still asked for.
        channel.width_asked = 0;
        // Larger than any transfer below, which leaves room to see bytes written past the
        // requested length.
        unsigned char buffer[12];
        std::memset(buffer, 0xEE, sizeof buffer);
        fifo_helper::fifo_read(&words_in, buffer, 0);
        EXPECT_EQ(channel.width_asked, 1);
        EXPECT_EQ(channel.next, 0x01020304u) << "no word read";

        // Two whole words.
        fifo_helper::fifo_read(&words_in, buffer, 8);
        uint32_t got[2];
        std::memcpy(got, buffer, 8);
        EXPECT_EQ(got[0], 0x01020304u);
        EXPECT_EQ(got[1], 0x02030405u);

        // A trailing partial word fills only the bytes that belong to the buffer.
        std::memset(buffer, 0xEE, sizeof buffer);
        // Six bytes at width 4 take two words from the channel. The second is consumed whole, but
        // only two of its bytes may land in the buffer.
        fifo_helper::fifo_read(&words_in, buffer, 6);
        EXPECT_EQ(buffer[6], 0xEE);
        EXPECT_EQ(buffer[7], 0xEE);
        // The channel continues where the previous read stopped: reading 0 bytes used no word and
        // reading 8 bytes used two, so the third and fourth words come next.
        const uint32_t third = 0x03040506u, fourth = 0x04050607u;
        EXPECT_EQ(std::memcmp(buffer, &third, 4), 0);
        EXPECT_EQ(std::memcmp(buffer + 4, &fourth, 2), 0);

        // Six bytes cover the first word and half of the second. On a little-endian host the last
        // two bytes are EF BE, which become 0x0000BEEF once padded.
        const uint32_t out[2] = {0xCAFEF00Du, 0x0000BEEFu};
        fifo_helper::fifo_write(&words_out, out, 6);
        // Must be a fatal check, because the lines below index into the vector.
        ASSERT_EQ(channel.received.size(), 2u);
        EXPECT_EQ(channel.received[0], 0xCAFEF00Du);
        EXPECT_EQ(channel.received[1], 0x0000BEEFu) << "the partial word is padded with zeros";

        // A terminated port reports from get_width (line 197) and moves nothing.
        test_support::PrintCapture capture;
        std::memset(buffer, 0xEE, sizeof buffer);
        fifo_helper::fifo_read(&unbound_in, buffer, 8);
        // The single report shows that the helper gives up once the width reads 0; a get on the
        // terminator would have added a report of its own.
        EXPECT_EQ(capture.text(),
                  "\nOmbrixLib Error  : [generic_get_terminator](cpp/systemc_terminators:197)\n"
                  "terminator access\n\n");
        EXPECT_EQ(buffer[0], 0xEE);
    }

    // The test kit's master and recording slave, which later tests rely on.
    void test_kit() {
        kit_slave.added_delay = sc_core::sc_time(5, sc_core::SC_NS);
        // Taken from the clock rather than assumed to be zero, since the bench may already have
        // spent simulated time.
        const sc_core::sc_time start = sc_core::sc_time_stamp();
        test_support::BusResult w = master.write(0x100, 0xA1B2C3D4u);
        EXPECT_EQ(w.status, tlm::TLM_OK_RESPONSE);
        EXPECT_EQ(w.delay, sc_core::sc_time(5, sc_core::SC_NS));
        EXPECT_EQ(w.end - w.start, sc_core::sc_time(5, sc_core::SC_NS))
            << "the master waits the returned delay";
        EXPECT_EQ(w.start, start);
        EXPECT_EQ(kit_slave.peek32(0x100), 0xA1B2C3D4u);

        // No command is chosen here, and the slave is expected to see a read, so reading is the
        // default.
        test_support::BusAccess access;
        access.address = 0x100;
        access.source_id = 10;
        access.debug = true;
        access.delay = sc_core::sc_time(1, sc_core::SC_NS);
        test_support::BusResult r = master.transact(access);
        EXPECT_EQ(r.word(), 0xA1B2C3D4u);
        // The 1 ns sent along plus the 5 ns the slave adds.
        EXPECT_EQ(r.delay, sc_core::sc_time(6, sc_core::SC_NS));
        // Entry 0 is the earlier write and entry 1 is this read. The check is fatal because entry
        // 1 is accessed next.
        ASSERT_EQ(kit_slave.accesses().size(), 2u);
        const test_support::SlaveAccess& seen = kit_slave.accesses()[1];
        EXPECT_EQ(seen.command, tlm::TLM_READ_COMMAND);
        EXPECT_EQ(seen.source_id, 10u);
        EXPECT_EQ(seen.destination_id, U);
        EXPECT_TRUE(seen.debug);
        // The slave records the delay as it arrived, before adding its own 5 ns.
        EXPECT_EQ(seen.delay, sc_core::sc_time(1, sc_core::SC_NS));

        // Accesses count from 0 over the slave's lifetime. The write and the read took 0 and 1, so
        // the next write is number 2 and fails, while its repeat is number 3 and succeeds.
        kit_slave.fail_at = 2;
        test_support::BusResult failed = master.write(0x104, 7u);
        EXPECT_EQ(failed.status, tlm::TLM_GENERIC_ERROR_RESPONSE);
        // The address has not been written successfully, so it must still read as 0 rather than 7.
        EXPECT_EQ(kit_slave.peek32(0x104), 0u) << "a failed access moves no data";
        EXPECT_EQ(master.write(0x104, 7u).status, tlm::TLM_OK_RESPONSE) << "only access k fails";
        // One result for each call, the failed one included: the first write, the read, the failed
        // write and its repeat.
        EXPECT_EQ(master.results().size(), 4u);
    }
};

}  // namespace

TEST(TransferHelpers, ForwardingAndWordTransfers) {
    helper_bench bench;
    // The checks sit in the bench's registered tests, so they execute only inside this run, within
    // simulation, where the master may wait.
    bench.run();
}
