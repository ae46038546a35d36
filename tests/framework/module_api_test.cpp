/*
 * Drives two platforms from a bench thread and checks the status, data, simulated time, printed
 * text and monitor events of the module's calls. The sub-tests share the FIFOs, slaves, text
 * capture and event list, so each must leave them as the next one expects: FIFOs drained, text
 * cleared, events consumed. A helper process plays the other side of a blocking call, and
 * port_lock spawns one more. The macro must be defined before the SystemC header is included,
 * because sc_spawn depends on it.
 */
#define SC_INCLUDE_DYNAMIC_PROCESSES
// The module API on its working paths: FIFO transfers blocking and not, port locks, registers, device
// transfers split into bus accesses, latency waits and the monitor codes of every call. One simulation runs
// the sub-tests in order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <systemc>
#include <vector>

#include "tests/framework/module_api_fixture.h"
#include "tests/support/print_capture.h"
#include "tests/support/test_bench.h"

using namespace module_test;
using sc_core::SC_NS;
using sc_core::sc_time;

namespace {

// Values the monitor reports as the type of a communication. They are compared only on start
// events.
enum : unsigned {
    kCommRead = 0,
    kCommWrite = 1,
    kCommDeviceRead = 2,
    kCommDeviceWrite = 3,
    kCommRegRead = 4,
    kCommRegWrite = 5
};
// Flags the manager sees: 0x80 for a wait-forever timeout at the start; at the end 0x40 done, 0x20 FIFO
// full or empty, 0x10 any other status.
enum : uint8_t { kForever = 0x80, kDone = 0x40, kFullOrEmpty = 0x20, kFailed = 0x10 };

// Must equal the clock period api_module passes to its base class. A transfer refused with no wait
// costs one such period.
const sc_time kPeriod(10, SC_NS);

class api_bench : public test_support::TestBench {
public:
    api_platform& p;
    api_platform& pv;  // the same platform with a verbose module
    // Begins with the bench, so it catches what the modules print when the simulation starts; the
    // first sub-test checks that text.
    test_support::PrintCapture capture;

    SC_HAS_PROCESS(api_bench);
    // The order of registration is part of the test: `elaboration` must come first, since it
    // checks and clears the start-up text that would fail the later comparisons.
    api_bench(api_platform& p, api_platform& pv) : TestBench("bench"), p(p), pv(pv) {
        SC_THREAD(helper);
        add_test("elaboration", &api_bench::elaboration);
        add_test("nb_read_empty", &api_bench::nb_read_empty);
        add_test("nb_read_verbose", &api_bench::nb_read_verbose);
        add_test("nb_read_word_then_wait", &api_bench::nb_read_word_then_wait);
        add_test("blocking_read", &api_bench::blocking_read);
        add_test("nb_write_full", &api_bench::nb_write_full);
        add_test("nb_write_room_for_one", &api_bench::nb_write_room_for_one);
        add_test("software_task_words", &api_bench::software_task_words);
        add_test("port_lock", &api_bench::port_lock);
        add_test("registers", &api_bench::registers);
        add_test("terminated_register_file", &api_bench::terminated_register_file);
        add_test("device_write_frame", &api_bench::device_write_frame);
        add_test("device_read_wide_route", &api_bench::device_read_wide_route);
        add_test("device_zero_bytes", &api_bench::device_zero_bytes);
        add_test("device_last_word_of_window", &api_bench::device_last_word_of_window);
        add_test("latency", &api_bench::latency);
    }

private:
    // A second process for the sub-tests: runs `job` when `kick` fires.
    std::function<void()> job;
    sc_core::sc_event kick;
    // Runs one job at a time. A kick that fires while a job is still running is lost, because the
    // process is not waiting for it then, so a sub-test must let its job finish before the next
    // one begins.
    void helper() {
        for (;;) {
            wait(kick);
            if (job) job();
        }
    }
    // The job starts one delta cycle later, once the caller has blocked, and not inside this call.
    // Jobs may capture a sub-test's locals by reference, so that sub-test has to stay alive until
    // the job is done.
    void in_parallel(std::function<void()> f) {
        // Stored before the event is notified, so the helper cannot wake up to the previous job.
        job = std::move(f);
        kick.notify(sc_core::SC_ZERO_TIME);
    }

    // Goes straight to the FIFO and not through the module, so it takes no port lock and leaves no
    // monitor event.
    void put_word(generic_fifo<4u>& fifo, uint32_t w) { ASSERT_TRUE(fifo.nb_put(&w)); }
    // Gives 0 after a failed get, so the caller's comparison goes on with a defined value.
    uint32_t get_word(generic_fifo<4u>& fifo) {
        uint32_t w = 0;
        EXPECT_TRUE(fifo.nb_get(&w));
        return w;
    }
    // Lets one delta cycle pass, after which a put or get just made is visible to the other side
    // of the FIFO.
    void settle() { wait(sc_core::SC_ZERO_TIME); }

    // Compares the events of `p` with the expected list and then empties it. The events of `pv`
    // are not looked at.
    void expect_events(const std::vector<communication_event>& expected, const char* what) {
        const std::vector<communication_event>& got = p.manager.events;
        // Checked first because the loop indexes both lists.
        ASSERT_EQ(got.size(), expected.size()) << what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].start, expected[i].start) << what << " event " << i;
            EXPECT_EQ(got[i].flags, expected[i].flags) << what << " event " << i;
            // An end event is judged by its flags alone; the other fields in `expected` are only
            // fillers.
            if (!got[i].start) continue;
            EXPECT_EQ(got[i].type, expected[i].type) << what << " event " << i;
            EXPECT_EQ(got[i].source, expected[i].source) << what << " event " << i;
            EXPECT_EQ(got[i].destination, expected[i].destination) << what << " event " << i;
            EXPECT_EQ(got[i].size, expected[i].size) << what << " event " << i;
        }
        // Makes the next sub-test's list start empty.
        p.manager.events.clear();
    }
    // Without explicit flags this describes a call with no wait. The time is a filler, as
    // expect_events does not compare it.
    static communication_event start(unsigned type, unsigned destination, unsigned size, uint8_t flags = 0) {
        return communication_event{true, type, kModuleId, destination, size, flags, sc_core::SC_ZERO_TIME};
    }
    static communication_event end(uint8_t flags) {
        return communication_event{false, 0, 0, 0, 0, flags, sc_core::SC_ZERO_TIME};
    }

    // Unbound "reset" inputs read constant low; only the verbose module says so.
    void elaboration() {
        EXPECT_EQ(capture.text(),
                  "\nOmbrixLib Verbose: [mv]\nmv.reset will be connected with a termination connector\n\n");
        // The next sub-test expects no text at all.
        capture.clear();
        EXPECT_FALSE(p.module.reset.read());
        EXPECT_FALSE(pv.module.reset.read());
        EXPECT_TRUE(pv.module.is_verbose());
        EXPECT_FALSE(p.module.is_verbose());
    }

    // Non-blocking read of an empty FIFO: one clock period, status 2, buffer untouched, no trace.
    void nb_read_empty() {
        // A marker value that shows whether the refused read wrote to the buffer.
        uint32_t w = 0x55;
        const sc_time t0 = sc_core::sc_time_stamp();
        EXPECT_EQ(p.module.ModuleRead(kPeer, OMBRIX_NO_WAIT, &w, 1), OMBRIX_FIFO_EMPTY);
        EXPECT_EQ(sc_core::sc_time_stamp() - t0, kPeriod);
        EXPECT_EQ(w, 0x55u);
        expect_events({start(kCommRead, kPeer, 4), end(kFullOrEmpty)}, "empty read");
        EXPECT_EQ(capture.text(), "");
    }

    void nb_read_verbose() {
        uint32_t w[2];
        // Two words, so the message must give the size in bytes, 8, and not the element count.
        EXPECT_EQ(pv.module.ModuleRead(kPeer, OMBRIX_NO_WAIT, w, 2), OMBRIX_FIFO_EMPTY);
        EXPECT_EQ(capture.text(),
                  "\nOmbrixLib Verbose: [mv]\nModuleRead found no message that satisfies source id[20] "
                  "destination id[5] size [8]. FIFO is empty.\n");
        capture.clear();
        uint32_t full = 1;
        // One word fills this FIFO, whose depth is 1.
        put_word(*pv.to_peer, full);
        // Without this delta cycle the module could still see the FIFO as it was before the put.
        settle();
        EXPECT_EQ(pv.module.ModuleWrite(kPeer, OMBRIX_NO_WAIT, &full, 1), OMBRIX_FIFO_FULL);
        EXPECT_EQ(capture.text(),
                  "\nOmbrixLib Verbose: [mv]\nModuleWrite cannot write message that satisfies source id[20] "
                  "destination id[5] size [4]. FIFO is full.\n");
        capture.clear();
        // Drains the verbose platform's FIFO again.
        get_word(*pv.to_peer);
    }

    // With no wait only the first word must be there; the rest is waited for.
    void nb_read_word_then_wait() {
        put_word(*p.from_peer, 0x11111111);
        settle();
        // Supplies the second word while the module is already blocked in the read below.
        in_parallel([this] {
            wait(25, SC_NS);
            put_word(*p.from_peer, 0x22222222);
        });
        uint32_t w[2] = {0, 0};
        const sc_time t0 = sc_core::sc_time_stamp();
        // The call has no wait, yet it must return OK after blocking, since the first word was
        // there when it began.
        EXPECT_EQ(p.module.ModuleRead(kPeer, OMBRIX_NO_WAIT, w, 2), OMBRIX_OK);
        EXPECT_EQ(w[0], 0x11111111u);
        EXPECT_EQ(w[1], 0x22222222u);
        // The word written at 25 ns is readable one delta cycle later.
        EXPECT_EQ(sc_core::sc_time_stamp() - t0, sc_time(25, SC_NS));
        expect_events({start(kCommRead, kPeer, 8), end(kDone)}, "read with no wait");
    }

    void blocking_read() {
        in_parallel([this] {
            wait(40, SC_NS);
            put_word(*p.from_peer, 0xA1B2C3D4);
        });
        uint32_t w = 0;
        const sc_time t0 = sc_core::sc_time_stamp();
        EXPECT_EQ(p.module.ModuleRead(kPeer, OMBRIX_WAIT_FOREVER, &w, 1), OMBRIX_OK);
        EXPECT_EQ(w, 0xA1B2C3D4u);
        EXPECT_EQ(sc_core::sc_time_stamp() - t0, sc_time(40, SC_NS));
        expect_events({start(kCommRead, kPeer, 4, kForever), end(kDone)}, "blocking read");
    }

    void nb_write_full() {
        put_word(*p.to_peer, 7);
        settle();
        uint32_t w = 8;
        // Time is taken after settle, so the difference covers the refused call alone.
        const sc_time t0 = sc_core::sc_time_stamp();
        EXPECT_EQ(p.module.ModuleWrite(kPeer, OMBRIX_NO_WAIT, &w, 1), OMBRIX_FIFO_FULL);
        EXPECT_EQ(sc_core::sc_time_stamp() - t0, kPeriod);
        // The refused word 8 must not have gone in: the count is still 1, and the word taken out
        // next is the old 7.
        EXPECT_EQ(p.to_peer->used(), 1);
        EXPECT_EQ(get_word(*p.to_peer), 7u);
        expect_events({start(kCommWrite, kPeer, 4), end(kFullOrEmpty)}, "full write");
    }

    // Depth 1 with room for one word, two words asked: the first goes at once, the call blocks for the
    // second.
    void nb_write_room_for_one() {
        // Lets the removal at the end of nb_write_full take effect, so the module finds room for
        // one word.
        settle();
        std::vector<uint32_t> seen;
        // Frees the only place after 30 ns; the second word cannot enter before that.
        in_parallel([this, &seen] {
            wait(30, SC_NS);
            seen.push_back(get_word(*p.to_peer));
        });
        uint32_t w[2] = {0xAAAA0001, 0xAAAA0002};
        const sc_time t0 = sc_core::sc_time_stamp();
        EXPECT_EQ(p.module.ModuleWrite(kPeer, OMBRIX_NO_WAIT, w, 2), OMBRIX_OK);
        // A lower bound only: the call cannot end before the helper has made room, and the exact
        // moment after that is left open.
        EXPECT_GE(sc_core::sc_time_stamp() - t0, sc_time(30, SC_NS));
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], 0xAAAA0001u);
        // The second word was put just now and becomes readable after a delta cycle.
        settle();
        EXPECT_EQ(get_word(*p.to_peer), 0xAAAA0002u);
        expect_events({start(kCommWrite, kPeer, 8), end(kDone)}, "write with room for one");
    }

    // A software task takes whole words whatever the element type.
    void software_task_words() {
        unsigned char b[4] = {1, 2, 3, 4};
        EXPECT_EQ(p.module.ModuleWrite(kTask, OMBRIX_WAIT_FOREVER, b, 4), OMBRIX_OK);
        settle();
        uint32_t expected;
        // Copying the bytes gives the word in the host's own byte order: 0x04030201 on a
        // little-endian machine.
        std::memcpy(&expected, b, 4);
        EXPECT_EQ(get_word(*p.to_task), expected);
        expect_events({start(kCommWrite, kTask, 4, kForever), end(kDone)}, "software task");
    }

    // Two processes of one module on one route: the second call waits until the first has returned. Without
    // the lock the second (no wait, at 15 ns) would find the FIFO empty between the first call's two words.
    void port_lock() {
        // Timeline from t0: at 0 ns the first call asks for two words, at 10 ns word 1 arrives, at
        // 15 ns the second call is made and has to wait, at 20 ns words 2 and 3 arrive. The first
        // call then returns with 1 and 2, and the second takes 3.
        uint32_t first[2] = {0, 0};
        uint32_t second = 0;
        // Differs from the statuses expected here, so a second call that never finished would be
        // noticed.
        uint8_t second_status = 0xFF;
        sc_time second_done;
        const sc_time t0 = sc_core::sc_time_stamp();
        in_parallel([this, &second, &second_status, &second_done] {
            wait(15, SC_NS);
            second_status = p.module.ModuleRead(kPeer, OMBRIX_NO_WAIT, &second, 1);
            second_done = sc_core::sc_time_stamp();
        });
        // The helper is busy with the second read, so the words need a process of their own.
        sc_core::sc_spawn([this] {
            wait(10, SC_NS);
            put_word(*p.from_peer, 1);
            wait(10, SC_NS);
            put_word(*p.from_peer, 2);
            // Put together with word 2, so it is already there when the second call gets the port.
            // That call has no wait and would otherwise report an empty FIFO.
            put_word(*p.from_peer, 3);
        });
        EXPECT_EQ(p.module.ModuleRead(kPeer, OMBRIX_WAIT_FOREVER, first, 2), OMBRIX_OK);
        EXPECT_EQ(sc_core::sc_time_stamp() - t0, sc_time(20, SC_NS));
        EXPECT_EQ(first[0], 1u);
        EXPECT_EQ(first[1], 2u);
        // Moves on to 40 ns so that the helper finishes before its results are checked and before
        // the locals it writes to go away.
        wait(20, SC_NS);
        EXPECT_EQ(second_status, OMBRIX_OK);
        EXPECT_EQ(second, 3u);
        // The second call ends at the same 20 ns: it waited for the lock only, and a successful
        // read adds no clock period.
        EXPECT_EQ(second_done - t0, sc_time(20, SC_NS));
        // One communication at a time: the second starts after the first has ended.
        expect_events(
            {start(kCommRead, kPeer, 8, kForever), end(kDone), start(kCommRead, kPeer, 4), end(kDone)},
            "two processes");
    }

    void registers() {
        unsigned v = 0xCAFE;
        EXPECT_EQ(p.module.RegisterWrite(kRegisterFile, 9, &v), OMBRIX_OK);
        unsigned r = 0;
        EXPECT_EQ(p.module.RegisterRead(kRegisterFile, 9, &r), OMBRIX_OK);
        EXPECT_EQ(r, 0xCAFEu);
        // Both calls must pass the module's own id on to the register file.
        EXPECT_EQ(p.register_file.sources, (std::vector<uint32_t>{kModuleId, kModuleId}));
        // A register file's error is a failed call, not a stop.
        p.register_file.status = 7;
        EXPECT_EQ(p.module.RegisterRead(kRegisterFile, 9, &r), OMBRIX_ERROR);
        // Restored so that the register file answers normally again.
        p.register_file.status = 0;
        EXPECT_EQ(
            capture.text(),
            "\nOmbrixLib Error  : [m](cpp/abstract_module:204)\nError 7 occured as module 20 was reading "
            "from register 9 in register file 3.\n\n");
        capture.clear();
        expect_events(
            {start(kCommRegWrite, kRegisterFile, 4), end(kDone), start(kCommRegRead, kRegisterFile, 4),
             end(kDone), start(kCommRegRead, kRegisterFile, 4), end(kFailed)},
            "registers");
    }

    // A register port left to its terminator answers 6: reported, result 1, the run goes on.
    void terminated_register_file() {
        // Serves twice: the failed read must leave it as it is, and the write then sends it.
        unsigned v = 0x1234;
        const sc_time t0 = sc_core::sc_time_stamp();
        EXPECT_EQ(p.module.RegisterRead(kUnboundFile, 9, &v), OMBRIX_ERROR);
        EXPECT_EQ(v, 0x1234u);
        EXPECT_EQ(p.module.RegisterWrite(kUnboundFile, 27, &v), OMBRIX_ERROR);
        // Neither failed register call takes any simulated time.
        EXPECT_EQ(sc_core::sc_time_stamp(), t0);
        // Each call prints two reports, first the terminator's and then the module's with the
        // status it got back.
        EXPECT_EQ(
            capture.text(),
            "\nOmbrixLib Error  : [register_read_if_terminator](cpp/systemc_terminators:209)\nterminator "
            "access\n\n"
            "\nOmbrixLib Error  : [m](cpp/abstract_module:204)\nError 6 occured as module 20 was reading "
            "from register 9 in register file 4.\n\n"
            "\nOmbrixLib Error  : [register_write_if_terminator](cpp/systemc_terminators:216)\nterminator "
            "access\n\n"
            "\nOmbrixLib Error  : [m](cpp/abstract_module:227)\nError 6 occured as module 20 was writing "
            "to register 27 in register file 4.\n\n");
        capture.clear();
        expect_events({start(kCommRegRead, kUnboundFile, 4), end(kFailed),
                       start(kCommRegWrite, kUnboundFile, 4), end(kFailed)},
                      "terminated register file");
    }

    // One frame into the DDR: 19200 accesses of 4 bytes from 0x10000000 on, each stamped with the module's
    // ids and priority, all at the call's time; then one wait of the summed delay.
    void device_write_frame() {
        std::vector<int> frame(19200);
        // Each word has its own value, so one stored at the wrong address would be found.
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<int>(0x01000000u + i);
        p.ddr.clear();
        // Makes the summed delay easy to read: 19200 accesses of 1 ns are 19200 ns.
        p.ddr.added_delay = sc_time(1, SC_NS);
        const sc_time t0 = sc_core::sc_time_stamp();
        EXPECT_EQ(p.module.DeviceWrite(kDdr, 0, frame.data(), 19200), OMBRIX_OK);
        EXPECT_EQ(sc_core::sc_time_stamp() - t0, sc_time(19200, SC_NS));
        const std::vector<test_support::SlaveAccess>& a = p.ddr.accesses();
        ASSERT_EQ(a.size(), 19200u);
        // Ends the loop at the first wrong access, so one failure is printed instead of thousands.
        bool all_fine = true;
        for (size_t i = 0; i < a.size() && all_fine; ++i) {
            // The delay handed to an access is the sum of those before it, while the time stamp
            // stays at t0. Access 1234, for example, goes to 0x10001348 with a delay of 1234 ns.
            const bool fine = a[i].address == 0x10000000u + 4 * i && a[i].length == 4 &&
                              a[i].command == tlm::TLM_WRITE_COMMAND && a[i].source_id == kModuleId &&
                              a[i].destination_id == kDdr && a[i].priority == kPriority &&
                              !a[i].byte_enables && a[i].time == t0 &&
                              a[i].delay == sc_time(static_cast<double>(i), SC_NS);
            EXPECT_TRUE(fine) << "access " << i << " at 0x" << std::hex << a[i].address;
            all_fine = fine;
        }
        EXPECT_EQ(p.ddr.peek32(0x10000000u + 4 * 1234), 0x01000000u + 1234);
        // Later sub-tests use the same slave and must not inherit the delay.
        p.ddr.added_delay = sc_core::SC_ZERO_TIME;
        expect_events({start(kCommDeviceWrite, kDdr, 76800), end(kDone)}, "frame");
    }

    // 12 bytes over a route of width 8: accesses of 8 and 4 bytes; no delay, no wait.
    void device_read_wide_route() {
        // Fills three words from offset 0x10 of the window that begins at 0xA4001000.
        for (uint32_t i = 0; i < 3; ++i) p.wide_device.poke32(0xA4001010u + 4 * i, 0xB0000000u + i);
        uint32_t w[3] = {0, 0, 0};
        const sc_time t0 = sc_core::sc_time_stamp();
        EXPECT_EQ(p.module.DeviceRead(kWideDevice, 0x10, w, 3), OMBRIX_OK);
        EXPECT_EQ(sc_core::sc_time_stamp(), t0);
        const std::vector<test_support::SlaveAccess>& a = p.wide_device.accesses();
        ASSERT_EQ(a.size(), 2u);
        EXPECT_EQ(a[0].address, 0xA4001010u);
        EXPECT_EQ(a[0].length, 8u);
        // The first 8 bytes end at 0xA4001018. The remaining 4 are fewer than the route's width,
        // yet they are sent as a shorter access and not refused.
        EXPECT_EQ(a[1].address, 0xA4001018u);
        EXPECT_EQ(a[1].length, 4u);
        EXPECT_EQ(a[1].command, tlm::TLM_READ_COMMAND);
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(w[i], 0xB0000000u + i);
        expect_events({start(kCommDeviceRead, kWideDevice, 12), end(kDone)}, "wide route");
    }

    void device_zero_bytes() {
        // Drops the accesses the frame left behind, so the check for none below means something.
        p.ddr.clear();
        // A null pointer will do, as no byte is to be moved.
        int* none = nullptr;
        const sc_time t0 = sc_core::sc_time_stamp();
        EXPECT_EQ(p.module.DeviceRead(kDdr, 0, none, 0), OMBRIX_OK);
        EXPECT_EQ(p.module.DeviceWrite(kDdr, 0, none, 0), OMBRIX_OK);
        EXPECT_EQ(sc_core::sc_time_stamp(), t0);
        EXPECT_TRUE(p.ddr.accesses().empty());
        // A transfer of nothing is still monitored, with a start of size 0 and a normal end.
        expect_events(
            {start(kCommDeviceRead, kDdr, 0), end(kDone), start(kCommDeviceWrite, kDdr, 0), end(kDone)},
            "zero bytes");
    }

    // The last word of the DDR's window is still inside it.
    void device_last_word_of_window() {
        p.ddr.clear();
        int v = 42;
        // The word covers 0x3FFFFFFC to 0x3FFFFFFF, the last four bytes of the window. Added to
        // the base 0x10000000, that gives the bus address 0x4FFFFFFC.
        EXPECT_EQ(p.module.DeviceWrite(kDdr, 0x3FFFFFFC, &v, 1), OMBRIX_OK);
        ASSERT_EQ(p.ddr.accesses().size(), 1u);
        EXPECT_EQ(p.ddr.accesses()[0].address, 0x4FFFFFFCu);
        // Discarded unchecked, because the next sub-test expects an empty list.
        p.manager.events.clear();
    }

    void latency() {
        const sc_time t0 = sc_core::sc_time_stamp();
        // Counted in clock periods: 3 x 10 ns = 30 ns.
        p.module.hw_compute_latency(3);
        EXPECT_EQ(sc_core::sc_time_stamp() - t0, sc_time(30, SC_NS));
        const sc_dt::uint64 d0 = sc_core::sc_delta_count();
        p.module.hw_compute_latency(0);
        EXPECT_EQ(sc_core::sc_time_stamp() - t0, sc_time(30, SC_NS));
        // A latency of 0 takes no time but still gives way for exactly one delta cycle.
        EXPECT_EQ(sc_core::sc_delta_count(), d0 + 1);
        // An integer also counts clock periods, so 2 adds 20 ns to the 30 already passed.
        p.module.wait(2);
        EXPECT_EQ(sc_core::sc_time_stamp() - t0, sc_time(50, SC_NS));
        // The kernel's waits stay reachable next to wait(int).
        p.module.wait(sc_time(5, SC_NS));
        EXPECT_EQ(sc_core::sc_time_stamp() - t0, sc_time(55, SC_NS));
        // Waits and latencies are not communications and must leave no event.
        EXPECT_TRUE(p.manager.events.empty());
    }
};

}  // namespace

TEST(ModuleApi, WorkingPaths) {
    test_support::TempDir dir;
    // One key for each module name; both platforms look up the same routes.
    install_routing(dir, {"m", "mv"});
    api_platform p;
    api_platform pv(true);
    // The bench holds references to both platforms, so it is declared after them and destroyed
    // first.
    api_bench bench(p, pv);
    bench.run();
    // Sub-tests that expect text clear it themselves, so anything left here is a report nobody
    // expected.
    EXPECT_EQ(bench.capture.text(), "");
}
