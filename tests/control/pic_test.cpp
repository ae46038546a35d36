// Interrupt controller: register table and refusals, then the output timeline as the processor sees it.
// Every processor access reaches the controller with 40 ns already annotated (two interconnects, arbitration
// and transfer on each): the access waits that out, changes its register, and answers with one 10 ns period.
// The output is evaluated one period after the register change, an input change or a reset.
#include "cpp/pic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <systemc>
#include <tlm>
#include <vector>

#include "cpp/pic_services.h"
#include "tests/support/config_index.h"
#include "tests/support/print_capture.h"
#include "tests/support/signal_recorder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bench.h"
#include "tests/support/test_bus_master.h"

namespace {

using sc_core::SC_NS;
using sc_core::sc_time;
using test_support::BusAccess;
using test_support::BusResult;

enum : uint64_t { BASE = 0xA4003000 };
enum : uint32_t {
    ISR = 0x00,
    IPR = 0x04,
    IER = 0x08,
    IAR = 0x0C,
    SIE = 0x10,
    CIE = 0x14,
    IVR = 0x18,
    MER = 0x1C
};

// access() passes this as the annotated delay, so an access issued at 200 ns changes its register
// at 240 ns. kPeriod equals the 10.0 ns given to the controllers; the expected edge times follow
// from both.
const sc_time kIncoming(40, SC_NS);
const sc_time kPeriod(10, SC_NS);
constexpr unsigned int kLines = 10;  // inputs 0 to 9 are bound

struct Edge {
    sc_time time;
    bool value;
};

class pic_bench : public test_support::TestBench {
public:
    pic controller;
    pic single;  // only input 7 bound
    pic bare;    // no input bound
    test_support::TestBusMaster master;
    test_support::TestBusMaster single_master;
    sc_core::sc_signal<bool> lines[kLines];
    sc_core::sc_signal<bool> single_line;
    sc_core::sc_signal<bool> reset_line;
    sc_core::sc_signal<bool> irq;
    sc_core::sc_signal<bool> single_irq;
    test_support::SignalRecorder<bool> irq_changes;

    // SystemC wants every module and binding in place before the simulation starts, so the three
    // wirings are built side by side. bare gets no binding here and single no reset, which
    // elaborates as long as those ports may stay unbound.
    explicit pic_bench(const sc_core::sc_module_name& name)
        : TestBench(name),
          controller("pic0", 19, 10.0, SC_NS, false),
          single("pic1", 20, 10.0, SC_NS, false),
          bare("pic2", 21, 10.0, SC_NS, false),
          master("master"),
          single_master("single_master"),
          irq_changes("irq_changes") {
        master.port(controller.bus_export);
        for (unsigned int i = 0; i < kLines; ++i) controller.irq_in[i](lines[i]);
        controller.reset(reset_line);
        controller.irq_out(irq);
        irq_changes.in(irq);
        single_master.port(single.bus_export);
        single.irq_in[7](single_line);
        single.irq_out(single_irq);
        add_test("reset values and refusals", &pic_bench::test_registers);
        add_test("served inputs", &pic_bench::test_irq_count);
        add_test("latch, vector and acknowledge", &pic_bench::test_acknowledge);
        add_test("acknowledge of a line still high", &pic_bench::test_relatch);
        add_test("masking", &pic_bench::test_masking);
        add_test("master enable", &pic_bench::test_master_enable);
        add_test("reset", &pic_bench::test_reset);
    }

    // Lays the value out low byte first: 1u << 9, or 0x200, becomes 00 02 00 00. A shorter length
    // drops the high bytes. The byte enables are all 0xFF, so a refusal comes from their presence
    // and not from a disabled byte.
    BusResult access(tlm::tlm_command command, uint32_t offset, uint32_t value = 0, unsigned int length = 4,
                     bool byte_enables = false) {
        BusAccess a;
        a.command = command;
        a.address = BASE + offset;
        a.length = length;
        a.data.assign(length, 0);
        // Stopping at 4 keeps the shift below 32; shifting a 32-bit value by more is undefined.
        for (unsigned int i = 0; i < length && i < 4; ++i)
            a.data[i] = static_cast<unsigned char>(value >> (8 * i));
        if (byte_enables) a.byte_enables = {0xFF, 0xFF, 0xFF, 0xFF};
        a.delay = kIncoming;
        return master.transact(a);
    }
    uint32_t read(uint32_t offset) {
        const BusResult r = access(tlm::TLM_READ_COMMAND, offset);
        EXPECT_EQ(r.status, tlm::TLM_OK_RESPONSE) << "read " << offset;
        return r.word();
    }
    // Returns the time the register changed (the end of the incoming delay).
    sc_time write(uint32_t offset, uint32_t value) {
        // r.start is the time of issue. Issued at 200 ns, the register changes at 240 ns and the
        // access ends at 250 ns, which is also when a resulting output edge is due, so callers
        // settle before they compare edges.
        const BusResult r = access(tlm::TLM_WRITE_COMMAND, offset, value);
        EXPECT_EQ(r.status, tlm::TLM_OK_RESPONSE) << "write " << offset;
        EXPECT_EQ(r.delay, kPeriod) << "write " << offset;
        return r.start + kIncoming;
    }
    // Lets everything that is due happen.
    void settle() { wait(100, SC_NS); }

    // Compares the complete list: an extra edge fails just as a missing one does, and an empty
    // list states that the output has not moved since the last clear. The clear at the end makes
    // the next call start from here.
    void expect_edges(const std::vector<Edge>& edges, const char* what) {
        const auto& seen = irq_changes.changes();
        ASSERT_EQ(seen.size(), edges.size()) << what;
        for (size_t i = 0; i < edges.size(); ++i) {
            EXPECT_EQ(seen[i].time, edges[i].time) << what << ", edge " << i;
            EXPECT_EQ(seen[i].value, edges[i].value) << what << ", edge " << i;
        }
        irq_changes.clear();
    }

    void test_registers() {
        struct ReadCase {
            uint32_t offset;
            uint32_t value;
        };
        for (const ReadCase& c : {ReadCase{ISR, 0}, ReadCase{IPR, 0}, ReadCase{IER, 0xFFFFFFFF},
                                  ReadCase{IVR, 0xFFFFFFFF}, ReadCase{MER, 3}}) {
            EXPECT_EQ(read(c.offset), c.value) << "reset value at " << c.offset;
        }

        // Reports carry the full hierarchical name, which begins with the name TEST gives the
        // bench; renaming the bench or the controller changes the expected texts.
        const std::string name = "bench.pic0.pic0_services";
        const std::string warning = "\nOmbrixLib Warning: [" + name + "]\n";
        const std::string error = "\nOmbrixLib Error  : [" + name + "](cpp/pic_services:";
        struct Case {
            const char* what;
            tlm::tlm_command command;
            uint32_t offset;
            unsigned int length;
            bool byte_enables;
            tlm::tlm_response_status status;
            std::string report;
        };
        // A wrong direction or offset is reported as a warning on a read and as an error on a
        // write; a wrong length or byte enables are errors both ways. The length and byte-enable
        // rows use offsets valid for their direction, so nothing else can cause the refusal.
        const Case cases[] = {
            {"read IAR", tlm::TLM_READ_COMMAND, IAR, 4, false, tlm::TLM_COMMAND_ERROR_RESPONSE,
             warning + "Address 0xc (interrupt acknowledge register) is write only\n \n"},
            {"read SIE", tlm::TLM_READ_COMMAND, SIE, 4, false, tlm::TLM_COMMAND_ERROR_RESPONSE,
             warning + "Address 0x10 (set interrupt enable register) is write only\n \n"},
            {"read CIE", tlm::TLM_READ_COMMAND, CIE, 4, false, tlm::TLM_COMMAND_ERROR_RESPONSE,
             warning + "Address 0x14 (clear interrupt enable register) is write only\n \n"},
            {"read 0x02", tlm::TLM_READ_COMMAND, 0x02, 4, false, tlm::TLM_ADDRESS_ERROR_RESPONSE,
             warning + "Trying to read to an invalid address offset\n\n"},
            {"read 0x20", tlm::TLM_READ_COMMAND, 0x20, 4, false, tlm::TLM_ADDRESS_ERROR_RESPONSE,
             warning + "Trying to read to an invalid address offset\n\n"},
            {"write ISR", tlm::TLM_WRITE_COMMAND, ISR, 4, false, tlm::TLM_COMMAND_ERROR_RESPONSE,
             error + "292)\nAddress 0 (interrupt status register) is read only \n\n"},
            {"write IPR", tlm::TLM_WRITE_COMMAND, IPR, 4, false, tlm::TLM_COMMAND_ERROR_RESPONSE,
             error + "298)\nAddress 0x4 (interrupt pending register) is read only \n\n"},
            {"write IVR", tlm::TLM_WRITE_COMMAND, IVR, 4, false, tlm::TLM_COMMAND_ERROR_RESPONSE,
             error + "352)\nAddress 0x18 (interrupt vector register) is read only \n\n"},
            {"write 0x20", tlm::TLM_WRITE_COMMAND, 0x20, 4, false, tlm::TLM_ADDRESS_ERROR_RESPONSE,
             error + "369)\nTrying to write to an invalid address offset\n\n"},
            {"2-byte read", tlm::TLM_READ_COMMAND, ISR, 2, false, tlm::TLM_BURST_ERROR_RESPONSE,
             error + "192)\nData length [0X2] cannot be accepted because it must be equal to 4.\n\n"},
            {"2-byte write", tlm::TLM_WRITE_COMMAND, IER, 2, false, tlm::TLM_BURST_ERROR_RESPONSE,
             error + "267)\nData length [0X2] cannot be accepted because it must be equal to 4.\n\n"},
            {"byte-enabled read", tlm::TLM_READ_COMMAND, ISR, 4, true, tlm::TLM_BYTE_ENABLE_ERROR_RESPONSE,
             error + "197)\nCommand cannot be executed because this slave does not accept byte enables.\n\n"},
            {"byte-enabled write", tlm::TLM_WRITE_COMMAND, IER, 4, true, tlm::TLM_BYTE_ENABLE_ERROR_RESPONSE,
             error + "272)\nCommand cannot be executed because this slave does not accept byte enables.\n\n"},
        };
        for (const Case& c : cases) {
            test_support::PrintCapture capture;
            // The writes carry the value 0, so one that slipped through to IER would show when the
            // register is read again after the loop.
            const BusResult r = access(c.command, c.offset, 0, c.length, c.byte_enables);
            EXPECT_EQ(r.status, c.status) << c.what;
            EXPECT_EQ(capture.text(), c.report) << c.what;
            // The incoming delay is waited out in any case; a refused payload adds no period.
            const bool refused =
                c.status == tlm::TLM_BURST_ERROR_RESPONSE || c.status == tlm::TLM_BYTE_ENABLE_ERROR_RESPONSE;
            // A command or address error still costs the answer period, 40 + 10 = 50 ns in total,
            // against 40 ns for a refused length or byte enable.
            EXPECT_EQ(r.delay, refused ? sc_core::SC_ZERO_TIME : kPeriod) << c.what;
            EXPECT_EQ(r.end - r.start, kIncoming + r.delay) << c.what;
        }
        // Nothing changed, and the output never moved.
        EXPECT_EQ(read(IER), 0xFFFFFFFFu);
        settle();
        expect_edges({}, "refusals");
    }

    // The count is the highest bound input plus one, not the number of bindings: inputs 0 to 9
    // give 10, input 7 alone gives 8, and no input gives 0.
    void test_irq_count() {
        EXPECT_EQ(controller_services().get_irq_count(), kLines);
        EXPECT_EQ(services_of(single).get_irq_count(), 8u);
        EXPECT_EQ(services_of(bare).get_irq_count(), 0u);
        // Input 7 is served on the controller that has only it; the lines below it read low.
        single_line = true;
        settle();
        // access() is tied to the main controller's master and base address, so these reads are
        // built by hand. The expected status 0x80 is bit 7.
        BusAccess a;
        a.address = 0xA4013000 + IVR;
        EXPECT_EQ(single_master.transact(a).word(), 7u);
        a.address = 0xA4013000 + ISR;
        EXPECT_EQ(single_master.transact(a).word(), 0x80u);
        EXPECT_TRUE(single_irq.read());
    }

    // Inputs 3 and 5 high: latched, vector 3, output high. Acknowledging line 3 (already low) drops the
    // output one period after the register change, with the vector on 5, and one period later it rises again
    // for line
    // 5. Acknowledging line 5 then leaves it low.
    void test_acknowledge() {
        // Both signals change together, hence a single rising edge at t0 + 10 ns. The status 0x28
        // is bit 3 (0x08) plus bit 5 (0x20), and the vector names the lower of the two pending
        // lines.
        const sc_time t0 = sc_core::sc_time_stamp();
        lines[3] = true;
        lines[5] = true;
        settle();
        expect_edges({{t0 + kPeriod, true}}, "latch");
        EXPECT_EQ(read(ISR), 0x28u);
        EXPECT_EQ(read(IPR), 0x28u);
        EXPECT_EQ(read(IVR), 3u);

        lines[3] = false;
        settle();
        expect_edges({}, "a latched line stays latched");
        const sc_time ack3 = write(IAR, 1u << 3);
        settle();
        expect_edges({{ack3 + kPeriod, false}, {ack3 + 2 * kPeriod, true}},
                     "acknowledge with line 5 pending");
        EXPECT_EQ(read(ISR), 0x20u);
        EXPECT_EQ(read(IVR), 5u);

        lines[5] = false;
        settle();
        const sc_time ack5 = write(IAR, 1u << 5);
        settle();
        expect_edges({{ack5 + kPeriod, false}}, "acknowledge of the last line");
        EXPECT_EQ(read(ISR), 0u);
        EXPECT_EQ(read(IPR), 0u);
        EXPECT_EQ(read(IVR), 0xFFFFFFFFu);
    }

    // A line acknowledged while still high is latched again at once: the output pulses low for one period and
    // the status never stays clear.
    void test_relatch() {
        lines[4] = true;
        settle();
        irq_changes.clear();
        const sc_time ack = write(IAR, 1u << 4);
        // The write ends 10 ns after the acknowledge and this read waits another 40 ns, so the
        // status is sampled 50 ns after it, when the bit is set again.
        EXPECT_EQ(read(ISR), 0x10u);
        settle();
        expect_edges({{ack + kPeriod, false}, {ack + 2 * kPeriod, true}}, "re-latch");
        EXPECT_EQ(read(IVR), 4u);
        // The line goes low before the second acknowledge, otherwise the latch would be set again
        // and the output would not stay low.
        lines[4] = false;
        settle();
        write(IAR, 1u << 4);
        settle();
        irq_changes.clear();
        EXPECT_FALSE(irq.read());
    }

    // Unmasking a pending line raises the output one period after the enable took effect; masking drops it.
    void test_masking() {
        // CIE and SIE change the bits written as one and leave the others alone, whereas a write
        // to IER replaces the whole mask. Clearing bit 2 gives 0xFFFFFFFB.
        write(CIE, 1u << 2);
        EXPECT_EQ(read(IER), ~(1u << 2));
        lines[2] = true;
        settle();
        expect_edges({}, "masked line");
        EXPECT_EQ(read(ISR), 0x4u);
        EXPECT_EQ(read(IPR), 0u);
        const sc_time unmask = write(SIE, 1u << 2);
        settle();
        expect_edges({{unmask + kPeriod, true}}, "unmask");
        EXPECT_EQ(read(IER), 0xFFFFFFFFu);
        EXPECT_EQ(read(IPR), 0x4u);
        const sc_time mask = write(IER, 0xFFFFFFFFu & ~(1u << 2));
        settle();
        expect_edges({{mask + kPeriod, false}}, "mask through IER");
        EXPECT_EQ(read(IVR), 0xFFFFFFFFu);
        lines[2] = false;
        write(IER, 0xFFFFFFFFu);
        write(IAR, 1u << 2);
        settle();
        irq_changes.clear();
        EXPECT_FALSE(irq.read());
    }

    // MER keeps bit 1; with bit 0 clear the output goes low at the next evaluation and the vector reads none.
    void test_master_enable() {
        lines[1] = true;
        settle();
        irq_changes.clear();
        const sc_time off = write(MER, 0);
        EXPECT_EQ(read(MER), 2u);
        settle();
        expect_edges({{off + kPeriod, false}}, "master disable");
        EXPECT_EQ(read(IVR), 0xFFFFFFFFu);
        const sc_time on = write(MER, 0xFFFFFFFF);
        EXPECT_EQ(read(MER), 3u);
        settle();
        expect_edges({{on + kPeriod, true}}, "master enable");
        EXPECT_EQ(read(IVR), 1u);
        lines[1] = false;
        write(IAR, 1u << 1);
        settle();
        irq_changes.clear();
    }

    // A reset reloads every register; the output follows one period later.
    void test_reset() {
        lines[6] = true;
        settle();
        // With the line low again the latch alone holds the output high, so the reset can clear it
        // without the line being latched anew.
        lines[6] = false;
        // Takes IER to 0xFFFFFDFF, so the all-ones read after the reset shows a reload.
        write(CIE, 1u << 9);
        write(MER, 1);
        settle();
        irq_changes.clear();
        EXPECT_TRUE(irq.read());
        const sc_time t = sc_core::sc_time_stamp();
        reset_line = true;
        wait(30, SC_NS);
        reset_line = false;
        settle();
        // The edge falls while the reset line is still high, as it is for 30 ns; releasing the
        // line causes no further edge.
        expect_edges({{t + kPeriod, false}}, "reset");
        for (uint32_t offset : {ISR, IPR}) EXPECT_EQ(read(offset), 0u) << offset;
        EXPECT_EQ(read(IER), 0xFFFFFFFFu);
        EXPECT_EQ(read(IVR), 0xFFFFFFFFu);
        EXPECT_EQ(read(MER), 3u);
        // Lines still high are latched again after the reset.
        lines[8] = true;
        settle();
        EXPECT_EQ(read(ISR), 0x100u);
        EXPECT_TRUE(irq.read());
    }

private:
    // Reaches a method outside the bus interface. The export must be bound directly to the
    // pic_services object: with a wrapper in between, the cast would give null.
    static pic_services& services_of(pic& p) {
        return *dynamic_cast<pic_services*>(p.bus_export.get_interface());
    }
    pic_services& controller_services() { return services_of(controller); }
};

}  // namespace

// The ranges are installed before the bench is built, and the directory is declared first so that
// it is destroyed last. pic2 has no range and gets no bus access.
TEST(Pic, Bench) {
    test_support::TempDir dir;
    test_support::ConfigIndex index;
    index.add_address_range(dir, "pic0_range", 0xA4003000, 0xA4003FFF);
    index.add_address_range(dir, "pic1_range", 0xA4013000, 0xA4013FFF);
    index.install();
    pic_bench bench("bench");
    bench.run();
}
