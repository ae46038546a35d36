/*
 * Tests the managers one at a time, with a fake plug-in behind them and a clock that the tests
 * move by hand. A test fills a fake monitor and calls the manager; the manager reads the monitor
 * back through its interface, adds times from the clock and passes a record to the plug-in entry
 * point, where it lands in fake::calls(). Communications and software events run as tables of
 * steps, each with the records, printed text and error count it must give. The last tests cover
 * symbol lookups and the factory's choice between real and null managers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "monitoring_engine/bus_monitorable_if.h"
#include "monitoring_engine/bus_transaction_manager.h"
#include "monitoring_engine/bus_transaction_manager_null.h"
#include "monitoring_engine/cache_event_monitor_manager.h"
#include "monitoring_engine/config_info_manager.h"
#include "monitoring_engine/end_simulation_manager.h"
#include "monitoring_engine/fifo_monitor_manager.h"
#include "monitoring_engine/fifo_monitor_manager_null.h"
#include "monitoring_engine/fifo_monitorable_if.h"
#include "monitoring_engine/memory_access_manager.h"
#include "monitoring_engine/memory_access_manager_null.h"
#include "monitoring_engine/memory_monitorable_if.h"
#include "monitoring_engine/module_communication_manager.h"
#include "monitoring_engine/module_communication_monitorable_if.h"
#include "monitoring_engine/monitor_manager_factory.h"
#include "monitoring_engine/sw_event_monitor_manager.h"
#include "monitoring_engine/sw_event_monitorable_if.h"
#include "tests/monitoring_engine/fake_plugin.h"

namespace me = ombrix_monitoring_engine;

namespace {

// Distinct table entries, one per category, as a plug-in would hand them out.
char entries[8];

class ManagerTest : public ::testing::Test {
protected:
    // gtest builds a fresh fixture for each test, so clock and reporter start at 0, but the call
    // list is shared by the process and has to be emptied here.
    void SetUp() override { fake::calls().clear(); }

    fake::clock clock;
    fake::reporter reporter;
};

// ---- module communications ----

class fake_communication : public me::module_communication_monitorable_if {
public:
    void get_communication_state(monitor_api::module_communication_state& s) override { s = state; }
    uint32_t get_source_id() override { return state.source_id; }
    // Adds the end bit to the flags it is given and touches nothing else, so a record keeps what
    // the start put there.
    void update_communication_state(monitor_api::module_communication_state& s) override {
        s.flags |= end_bit;
    }

    monitor_api::module_communication_state state{};
    uint8_t end_bit = 0;
};

// START uses all fields, END uses time, source and flags, and RUN_END uses the time alone; the
// zeros in the tables fill the unused ones.
struct CommunicationStep {
    enum Op { START, END, RUN_END } op;
    int64_t time;
    uint32_t source;
    uint32_t destination;
    uint32_t size;
    uint32_t type;
    uint8_t flags;  // the start's flags, or the end's status bit
};

// completed is 0 for a matched start and end and 1 where one of the two was missing, either an end
// without a start or a communication still open when the run ended.
struct CommunicationRecord {
    uint32_t source, destination, size, type;
    uint8_t flags;
    uint64_t start, end;
    uint8_t completed;
};

// out is the full text the steps print, and errors is how often the reporter is notified.
struct CommunicationCase {
    const char* name;
    std::vector<CommunicationStep> steps;
    std::vector<CommunicationRecord> records;
    std::string out;
    int errors;
};

// The manager tracks one open communication per source id. A second start for the same id replaces
// the first, an end closes it, and end() closes what is left.
TEST_F(ManagerTest, ModuleCommunicationSequences) {
    using S = CommunicationStep;
    // Flags are combined: 0x80 at the start with 0x20 at the end gives 0xA0, and the module's next
    // communication uses its own flags, 0x00 with 0x10 giving 0x10. Starts at 100 and 200 with an
    // end at 300 leave one record from 200 to 300. An end without a start knows the source, the
    // end bit and the end time; the rest is 0. At the run's end module 5 is already closed, so 3
    // and 7 follow with end time 1000 and 0x40 added: 0x00 becomes 0x40, 0x80 becomes 0xC0.
    const CommunicationCase cases[] = {
        {"start then end",
         {{S::START, 100, 5, 9, 16, 1, 0x80}, {S::END, 250, 5, 0, 0, 0, 0x40}},
         {{5, 9, 16, 1, 0xC0, 100, 250, 0}},
         "",
         0},
        {"end status bits add to the start's flags",
         {{S::START, 10, 5, 9, 4, 0, 0x80},
          {S::END, 20, 5, 0, 0, 0, 0x20},
          {S::START, 30, 5, 9, 4, 2, 0x00},
          {S::END, 40, 5, 0, 0, 0, 0x10}},
         {{5, 9, 4, 0, 0xA0, 10, 20, 0}, {5, 9, 4, 2, 0x10, 30, 40, 0}},
         "",
         0},
        {"double start: error at the second start, only the second is handed over",
         {{S::START, 100, 5, 9, 16, 1, 0}, {S::START, 200, 5, 11, 8, 0, 0}, {S::END, 300, 5, 0, 0, 0, 0x40}},
         {{5, 11, 8, 0, 0x40, 200, 300, 0}},
         "MODULE COMMUNICATION MONITOR : Invalid communication from module 5 at 200 ps.\n",
         1},
        {"end without start: error without a blank, record still handed over as completed",
         {{S::END, 50, 7, 0, 0, 0, 0x20}},
         {{7, 0, 0, 0, 0x20, 0, 50, 1}},
         "MODULE COMMUNICATION MONITOR : Invalid communication from module7 at 50 ps.\n",
         1},
        {"the module id is printed signed",
         {{S::END, 50, 0xFFFFFFFF, 0, 0, 0, 0x40}},
         {{0xFFFFFFFF, 0, 0, 0, 0x40, 0, 50, 1}},
         "MODULE COMMUNICATION MONITOR : Invalid communication from module-1 at 50 ps.\n",
         1},
        {"a start after an end without start is regular",
         {{S::END, 50, 7, 0, 0, 0, 0x40}, {S::START, 60, 7, 3, 4, 5, 0}, {S::END, 70, 7, 0, 0, 0, 0x40}},
         {{7, 0, 0, 0, 0x40, 0, 50, 1}, {7, 3, 4, 5, 0x40, 60, 70, 0}},
         "MODULE COMMUNICATION MONITOR : Invalid communication from module7 at 50 ps.\n",
         1},
        {"open communications are closed at the end in ascending module id",
         {{S::START, 10, 7, 1, 4, 1, 0x80},
          {S::START, 20, 3, 2, 8, 0, 0},
          {S::START, 30, 5, 9, 4, 2, 0},
          {S::END, 40, 5, 0, 0, 0, 0x40},
          {S::RUN_END, 1000, 0, 0, 0, 0, 0}},
         {{5, 9, 4, 2, 0x40, 30, 40, 0}, {3, 2, 8, 0, 0x40, 20, 1000, 1}, {7, 1, 4, 1, 0xC0, 10, 1000, 1}},
         "",
         0},
        {"nothing open at the end: no call", {{S::RUN_END, 1000, 0, 0, 0, 0, 0}}, {}, "", 0},
    };
    for (const CommunicationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so the list is emptied again for each case. The
        // local reporter and manager likewise start from nothing, while the clock is the fixture's
        // and is set by each step.
        fake::calls().clear();
        fake::plugin plugin;
        fake::reporter reporter;
        me::module_communication_manager manager(&plugin, &entries[4], &clock, &reporter);
        fake_communication monitor;
        testing::internal::CaptureStdout();
        for (const CommunicationStep& step : c.steps) {
            clock.now = step.time;
            if (step.op == S::START) {
                monitor.state = {step.source, step.destination, step.size, step.type, step.flags};
                manager.start_communication(&monitor);
            } else if (step.op == S::END) {
                // An end identifies its communication by source id, and the status bit is supplied
                // through update_communication_state.
                monitor.state.source_id = step.source;
                monitor.end_bit = step.flags;
                manager.end_communication(&monitor);
            } else {
                // In the case with open communications the monitor still describes module 5 here,
                // so the records for 3 and 7 have to come from what the manager kept at their
                // starts.
                manager.end();
            }
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(reporter.count, c.errors);
        const std::vector<fake::Call> calls = fake::calls_of("exec_end_communication");
        // The loop below indexes both lists, so a different count has to end the test here.
        ASSERT_EQ(calls.size(), c.records.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            SCOPED_TRACE("record " + std::to_string(i));
            const auto r = calls[i].as<me::module_communication_internal_data_type>();
            const CommunicationRecord& e = c.records[i];
            EXPECT_EQ(calls[i].handle, &entries[4]);
            EXPECT_EQ(r.state.source_id, e.source);
            EXPECT_EQ(r.state.destination_id, e.destination);
            EXPECT_EQ(r.state.size, e.size);
            EXPECT_EQ(r.state.type, e.type);
            EXPECT_EQ(r.state.flags, e.flags);
            EXPECT_EQ(r.start_time, e.start);
            EXPECT_EQ(r.end_time, e.end);
            EXPECT_EQ(r.completed, e.completed);
        }
    }
}

// Without its entry point the manager still checks the sequence.
TEST_F(ManagerTest, ModuleCommunicationWithoutEntryPointStillChecks) {
    // Withholding the entry point makes the lookup return null. The two starts, at 0 and 5, still
    // produce one error, and end() with a communication open must not call through that pointer.
    fake::plugin plugin({"exec_end_communication"});
    me::module_communication_manager manager(&plugin, &entries[4], &clock, &reporter);
    fake_communication monitor;
    monitor.state.source_id = 2;
    testing::internal::CaptureStdout();
    manager.start_communication(&monitor);
    clock.now = 5;
    manager.start_communication(&monitor);
    manager.end();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "MODULE COMMUNICATION MONITOR : Invalid communication from module 2 at 5 ps.\n");
    EXPECT_EQ(reporter.count, 1);
    EXPECT_TRUE(fake::calls().empty());
}

// ---- software events ----

class fake_sw_event : public me::sw_event_monitorable_if {
public:
    // The test sets the whole state before each call; sequence 0 is a start, 1 is a stop and the
    // value 2 used below is ignored.
    void get_sw_event_state(monitor_api::sw_event_state& s) override { s = state; }
    monitor_api::sw_event_state state{};
};

// With run_end set, the time is the one other field used.
struct SwStep {
    bool run_end;
    int64_t time;
    uint32_t processor, core, number, type, sequence;
};

struct SwRecord {
    uint32_t processor, core, number, type;
    uint64_t start, end;
    uint8_t completed;
};

struct SwCase {
    const char* name;
    std::vector<SwStep> steps;
    std::vector<SwRecord> records;
    std::string out;
    int errors;
};

// Open events are tracked per processor and core, not per event number: a start of number 2 on
// processor 0, core 3 collides with number 1 still open there.
TEST_F(ManagerTest, SoftwareEventSequences) {
    // A stop at the start's time, 100 and 100, gives neither a record nor an error, while a stop
    // at 400 after a start at 500 is reported and gives no record. A stop without a start is
    // handed over with number, type and start time 0, although the monitor reported number 3 and
    // type 5. At the run's end the open events close at 50 in the order (0, 2), (0, 5), (1, 0), by
    // key and not by start time; (3, 3) was already stopped and is not sent again.
    const SwCase cases[] = {
        {"start then stop",
         {{false, 100, 0, 1, 12, 4, 0}, {false, 300, 0, 1, 12, 4, 1}},
         {{0, 1, 12, 4, 100, 300, 0}},
         "",
         0},
        {"stop at the start's time: nothing",
         {{false, 100, 0, 1, 12, 4, 0}, {false, 100, 0, 1, 12, 4, 1}},
         {},
         "",
         0},
        {"stop earlier than its start",
         {{false, 500, 2, 0, 1, 1, 0}, {false, 400, 2, 0, 1, 1, 1}},
         {},
         "SW EVENT MONITOR : Invalid sw event from processor 2 and core index 0 at 400.\n"
         "end time if before start time\n",
         1},
        {"stop without start: reported, then handed over as completed",
         {{false, 50, 1, 0, 3, 5, 1}},
         {{1, 0, 0, 0, 0, 50, 1}},
         "SW EVENT MONITOR : Invalid sw event from processor 1 and core index 0 at 50.\n"
         "Stop event called at a non started event\n",
         1},
        {"double start: the second replaces the first",
         {{false, 100, 0, 3, 1, 1, 0}, {false, 200, 0, 3, 2, 5, 0}, {false, 300, 0, 3, 2, 5, 1}},
         {{0, 3, 2, 5, 200, 300, 0}},
         "SW EVENT MONITOR : Invalid sw event from processor 0 and core index 3 at 200.\n"
         "Start event called on an existing non-completed task\n",
         1},
        {"another sequence value does nothing; a later start is regular",
         {{false, 10, 4, 4, 9, 1, 2}, {false, 20, 4, 4, 9, 1, 0}, {false, 30, 4, 4, 9, 1, 1}},
         {{4, 4, 9, 1, 20, 30, 0}},
         "",
         0},
        {"open events are closed at the end in ascending (processor, core), without time check",
         {{false, 10, 1, 0, 1, 1, 0},
          {false, 20, 0, 5, 2, 4, 0},
          {false, 30, 0, 2, 3, 5, 0},
          {false, 40, 3, 3, 4, 1, 0},
          {false, 50, 3, 3, 4, 1, 1},
          {true, 50, 0, 0, 0, 0, 0}},
         {{3, 3, 4, 1, 40, 50, 0}, {0, 2, 3, 5, 30, 50, 1}, {0, 5, 2, 4, 20, 50, 1}, {1, 0, 1, 1, 10, 50, 1}},
         "",
         0},
    };
    for (const SwCase& c : cases) {
        SCOPED_TRACE(c.name);
        fake::calls().clear();
        fake::plugin plugin;
        fake::reporter reporter;
        me::sw_event_monitor_manager manager(&plugin, &entries[5], &clock, &reporter);
        fake_sw_event monitor;
        testing::internal::CaptureStdout();
        for (const SwStep& step : c.steps) {
            clock.now = step.time;
            if (step.run_end) {
                manager.end();
            } else {
                monitor.state = {step.processor, step.core, step.number, step.type, step.sequence};
                manager.sw_event(&monitor);
            }
        }
        // The message gives the time without a unit, unlike the one for communications.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(reporter.count, c.errors);
        const std::vector<fake::Call> calls = fake::calls_of("exec_sw_event");
        ASSERT_EQ(calls.size(), c.records.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            SCOPED_TRACE("record " + std::to_string(i));
            const auto r = calls[i].as<me::sw_event_internal_data_type>();
            const SwRecord& e = c.records[i];
            EXPECT_EQ(calls[i].handle, &entries[5]);
            EXPECT_EQ(r.processor, e.processor);
            EXPECT_EQ(r.core, e.core);
            EXPECT_EQ(r.number, e.number);
            EXPECT_EQ(r.type, e.type);
            EXPECT_EQ(r.start_time, e.start);
            EXPECT_EQ(r.end_time, e.end);
            EXPECT_EQ(r.completed, e.completed);
        }
    }
}

// ---- FIFO, memory, cache, end of simulation, configuration ----

class fake_fifo : public me::fifo_monitorable_if {
public:
    // Duration 30 and start 1000 are fixed; access and time stay unset because the manager
    // supplies them.
    void get_state(monitor_api::fifo_state& s) override {
        s.fifo_id = 21;
        s.used = used;
        s.duration = 30;
        s.start_time = 1000;
    }
    uint32_t used = 0;
};

TEST_F(ManagerTest, FifoRecordsOneReusedRecord) {
    fake::plugin plugin;
    me::fifo_monitor_manager manager(&plugin, &entries[0], &clock);
    fake_fifo fifo;
    // 1030 equals start time plus duration, so the put alone could not tell where the record's
    // time comes from. The get at 2000 can: the monitor still reports 1000 and 30, so 2000 has to
    // be the clock.
    clock.now = 1030;
    fifo.used = 1;
    manager.put(&fifo);
    clock.now = 2000;
    fifo.used = 0;
    manager.get(&fifo);
    const auto& calls = fake::calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].entry, "exec_fifo_put_event");
    EXPECT_EQ(calls[1].entry, "exec_fifo_get_event");
    // Both calls get the same address, so a plug-in has to copy what it wants to keep before it
    // returns. The put's values are still readable here because the fake saved the bytes.
    EXPECT_EQ(calls[0].record, calls[1].record);
    const auto put = calls[0].as<monitor_api::fifo_state>();
    const auto get = calls[1].as<monitor_api::fifo_state>();
    EXPECT_EQ(put.fifo_id, 21u);
    EXPECT_EQ(put.used, 1u);
    EXPECT_EQ(put.duration, 30u);
    EXPECT_EQ(put.start_time, 1000u);
    EXPECT_EQ(put.access, 0u);
    EXPECT_EQ(put.time, 1030u);
    EXPECT_EQ(get.used, 0u);
    EXPECT_EQ(get.access, 1u);
    EXPECT_EQ(get.time, 2000u);
    EXPECT_EQ(calls[0].handle, &entries[0]);
}

TEST_F(ManagerTest, FifoMissingEntryPointIsSkipped) {
    fake::plugin plugin({"exec_fifo_get_event"});
    me::fifo_monitor_manager manager(&plugin, &entries[0], &clock);
    fake_fifo fifo;
    // The get without an entry point makes no call and does not disable the put.
    manager.get(&fifo);
    manager.put(&fifo);
    EXPECT_EQ(fake::calls().size(), 1u);
    EXPECT_EQ(fake::calls()[0].entry, "exec_fifo_put_event");
}

class fake_memory : public me::memory_monitorable_if {
public:
    void get_access_data(monitor_api::memory_access_data& d) override {
        // Clearing first also wipes the sum that the manager left in the record at the previous
        // access.
        d = monitor_api::memory_access_data{};
        d.memory_id = 3;
        d.time = offset;
    }
    uint64_t offset = 0;
};

// The manager treats the time it reads as an offset and adds the clock: 500 + 20 = 520, then 500 +
// 7 = 507. The second result also shows that nothing accumulates in the reused record.
TEST_F(ManagerTest, MemoryAccessAddsTheTimeToTheOffset) {
    fake::plugin plugin;
    me::memory_access_manager manager(&plugin, &entries[3], &clock);
    fake_memory memory;
    clock.now = 500;
    memory.offset = 20;
    manager.memory_access(&memory);
    memory.offset = 7;
    manager.memory_access(&memory);
    const auto& calls = fake::calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].record, calls[1].record);
    EXPECT_EQ(calls[0].as<monitor_api::memory_access_data>().time, 520u);
    EXPECT_EQ(calls[1].as<monitor_api::memory_access_data>().time, 507u);
    EXPECT_EQ(calls[1].as<monitor_api::memory_access_data>().memory_id, 3u);
}

TEST_F(ManagerTest, CacheEndOfSimulationAndConfiguration) {
    fake::plugin plugin;
    me::cache_event_monitor_manager cache(&plugin, &entries[6], &clock);
    me::end_simulation_manager end(&plugin, &entries[1], &clock);
    me::config_info_manager config(&plugin, &entries[7]);
    clock.now = 777;
    monitor_api::cache_event_data event{};
    // A cache event's own time is replaced, not used as an offset: the plug-in has to see 777, not
    // 778 or 1.
    event.time = 1;
    event.address = 0x1234;
    cache.cache_event(event);
    end.notify();
    const monitor_api::component_name name{4, "reception0"};
    const monitor_api::memory_size size{44, 5};
    const monitor_api::fifo_connectivity connectivity{1, 2, 3, 4, 5};
    config.add_component_name(name);
    config.add_memory_size(size);
    config.add_fifo_connectivity(connectivity);

    const auto& calls = fake::calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].entry, "exec_cache_event");
    EXPECT_EQ(calls[0].handle, &entries[6]);
    EXPECT_EQ(calls[0].as<monitor_api::cache_event_data>().time, 777u);
    EXPECT_EQ(calls[0].as<monitor_api::cache_event_data>().address, 0x1234u);
    EXPECT_EQ(calls[1].entry, "exec_end_of_simulation");
    EXPECT_EQ(calls[1].handle, &entries[1]);
    EXPECT_EQ(calls[1].value, 777u);
    // Configuration records go through unchanged, at the caller's address.
    EXPECT_EQ(calls[2].entry, "exec_add_component_name");
    EXPECT_EQ(calls[2].record, &name);
    EXPECT_EQ(calls[3].entry, "exec_add_memory_size");
    EXPECT_EQ(calls[3].record, &size);
    EXPECT_EQ(calls[4].entry, "exec_add_fifo_connectivity");
    EXPECT_EQ(calls[4].record, &connectivity);
    EXPECT_EQ(calls[4].handle, &entries[7]);
}

// ---- bus transactions ----

class fake_bus_monitor : public me::bus_monitorable_if {
public:
    // The interconnect is set at construction, while the tests change source, target, address and
    // offset between calls to stand for another transaction or phase.
    explicit fake_bus_monitor(uint32_t interconnect) : interconnect_id(interconnect) {}
    // Leaves the three phase times alone, because the manager computes them.
    void get_data(monitor_api::bus_transaction_data& d) override {
        d.interconnect_id = interconnect_id;
        d.source_id = source_id;
        d.target_id = target_id;
        d.length = 4;
        d.address = address;
        d.type = 1;
        d.reserved = 0;
    }
    uint32_t get_source_id() override { return source_id; }
    uint64_t get_time_offset() override { return offset; }

    uint32_t interconnect_id;
    uint32_t source_id = 0;
    uint32_t target_id = 0;
    uint32_t address = 0;
    uint64_t offset = 0;
};

struct BusRecord {
    uint32_t interconnect, source, target, address;
    uint64_t request, begin, end;
};

// Expects the handle of slot 2 on each bus call. Length, type and reserved are constant in the
// fake and are not compared.
void expect_bus_record(const fake::Call& call, const BusRecord& e) {
    const auto r = call.as<monitor_api::bus_transaction_data>();
    EXPECT_EQ(call.handle, &entries[2]);
    EXPECT_EQ(r.interconnect_id, e.interconnect);
    EXPECT_EQ(r.source_id, e.source);
    EXPECT_EQ(r.target_id, e.target);
    EXPECT_EQ(r.address, e.address);
    EXPECT_EQ(r.request_time, e.request);
    EXPECT_EQ(r.begin_time, e.begin);
    EXPECT_EQ(r.end_time, e.end);
}

TEST_F(ManagerTest, BusPhasesAddTheirOffsetsAndOnlyTheEndIsHandedOver) {
    fake::plugin plugin;
    me::bus_transaction_manager manager(&plugin, &entries[2], &clock);
    fake_bus_monitor monitor(8);
    monitor.source_id = 10;
    monitor.target_id = 15;
    monitor.address = 0xA4000010;
    // With the clock fixed at 1000, offsets of 0, 10000 and 30000 give phases at 1000, 11000 and
    // 31000.
    clock.now = 1000;
    monitor.offset = 0;
    manager.request_transfer(&monitor);
    monitor.offset = 10000;
    manager.begin_transfer(&monitor);
    // Request and begin just fill the record; the plug-in is called at the end.
    EXPECT_TRUE(fake::calls().empty());
    monitor.offset = 30000;
    manager.end_transfer(&monitor);
    ASSERT_EQ(fake::calls().size(), 1u);
    expect_bus_record(fake::calls()[0], {8, 10, 15, 0xA4000010, 1000, 11000, 31000});

    // The next transaction of the source reuses its record.
    monitor.address = 0xA4000020;
    clock.now = 50000;
    monitor.offset = 0;
    manager.request_transfer(&monitor);
    manager.begin_transfer(&monitor);
    manager.end_transfer(&monitor);
    ASSERT_EQ(fake::calls().size(), 2u);
    // The same source on the same interconnect gives the same address, so the next transaction
    // overwrites a record received earlier.
    EXPECT_EQ(fake::calls()[0].record, fake::calls()[1].record);
    // All three phases may fall on one time: unlike a software event of zero length, the
    // transaction is still handed over.
    expect_bus_record(fake::calls()[1], {8, 10, 15, 0xA4000020, 50000, 50000, 50000});
}

TEST_F(ManagerTest, BusInterleavedSourcesKeepTheirOwnRecords) {
    fake::plugin plugin;
    me::bus_transaction_manager manager(&plugin, &entries[2], &clock);
    fake_bus_monitor monitor(8);
    // Source 1 starts; source 2 overwrites the monitor's current transaction before source 1 ends.
    clock.now = 100;
    monitor.source_id = 1;
    monitor.target_id = 16;
    monitor.address = 0xA4003000;
    manager.request_transfer(&monitor);
    manager.begin_transfer(&monitor);
    clock.now = 200;
    monitor.source_id = 2;
    monitor.target_id = 14;
    monitor.address = 0xA4001000;
    manager.request_transfer(&monitor);
    manager.begin_transfer(&monitor);
    manager.end_transfer(&monitor);
    clock.now = 300;
    // Just the source id goes back to 1; the monitor still holds target 14 and address 0xA4001000.
    // The expected 16 and 0xA4003000 come from the record filled while source 1 was current, so
    // the manager finds that record by source and does not take the rest from the monitor again at
    // the end.
    monitor.source_id = 1;
    manager.end_transfer(&monitor);
    const auto& calls = fake::calls();
    ASSERT_EQ(calls.size(), 2u);
    expect_bus_record(calls[0], {8, 2, 14, 0xA4001000, 200, 200, 200});
    expect_bus_record(calls[1], {8, 1, 16, 0xA4003000, 100, 100, 300});
}

// A processor access crosses the processing-side interconnect into the logic side with one source id: each
// interconnect's monitor must get its own record.
TEST_F(ManagerTest, BusSameSourceOnTwoInterconnects) {
    fake::plugin plugin;
    me::bus_transaction_manager manager(&plugin, &entries[2], &clock);
    fake_bus_monitor processing(9);
    fake_bus_monitor logic(8);
    processing.source_id = logic.source_id = 10;
    processing.target_id = 23;
    logic.target_id = 15;
    processing.address = logic.address = 0xA4000000;
    clock.now = 1000;
    processing.offset = 0;
    manager.request_transfer(&processing);
    processing.offset = 10000;
    manager.begin_transfer(&processing);
    // The logic transfer lies inside the processing transfer, both with source 10. Keyed by source
    // alone, this request would overwrite the open record; with the interconnect in the key, 1000
    // to 61000 survives next to 21000 to 51000.
    logic.offset = 20000;
    manager.request_transfer(&logic);
    logic.offset = 30000;
    manager.begin_transfer(&logic);
    logic.offset = 50000;
    manager.end_transfer(&logic);
    processing.offset = 60000;
    manager.end_transfer(&processing);
    const auto& calls = fake::calls();
    ASSERT_EQ(calls.size(), 2u);
    expect_bus_record(calls[0], {8, 10, 15, 0xA4000000, 21000, 31000, 51000});
    expect_bus_record(calls[1], {9, 10, 23, 0xA4000000, 1000, 11000, 61000});
}

// ---- entry point lookups and the factory ----

TEST_F(ManagerTest, EachManagerLooksUpItsEntryPointsInOrder) {
    // build constructs a manager and lets it go out of scope at once. The names stay in the
    // plug-in's asked list, which shows that the lookups need no event to trigger them.
    struct Case {
        const char* name;
        std::function<void(fake::plugin&)> build;
        std::vector<std::string> asked;
    };
    auto* c = &clock;
    auto* r = &reporter;
    const Case cases[] = {
        {"fifo",
         [c](fake::plugin& p) { me::fifo_monitor_manager m(&p, entries, c); },
         {"exec_fifo_put_event", "exec_fifo_get_event"}},
        {"end",
         [c](fake::plugin& p) { me::end_simulation_manager m(&p, entries, c); },
         {"exec_end_of_simulation"}},
        {"bus",
         [c](fake::plugin& p) { me::bus_transaction_manager m(&p, entries, c); },
         {"exec_bus_transaction"}},
        {"memory",
         [c](fake::plugin& p) { me::memory_access_manager m(&p, entries, c); },
         {"exec_memory_access"}},
        {"communication",
         [c, r](fake::plugin& p) { me::module_communication_manager m(&p, entries, c, r); },
         {"exec_end_communication"}},
        {"sw",
         [c, r](fake::plugin& p) { me::sw_event_monitor_manager m(&p, entries, c, r); },
         {"exec_sw_event"}},
        {"cache",
         [c](fake::plugin& p) { me::cache_event_monitor_manager m(&p, entries, c); },
         {"exec_cache_event"}},
        {"config",
         [](fake::plugin& p) { me::config_info_manager m(&p, entries); },
         {"exec_add_component_name", "exec_add_memory_size", "exec_add_fifo_connectivity"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fake::plugin plugin;
        k.build(plugin);
        EXPECT_EQ(plugin.asked, k.asked);
    }
}

TEST_F(ManagerTest, FactoryBuildsRealManagersForNonNullEntriesOnly) {
    fake::plugin plugin;
    // Entries at 1, 2, 4 and 6 call for real end, bus, communication and cache managers; the nulls
    // at 0, 3, 5 and 7 call for null ones.
    void* table[8] = {nullptr, &entries[1], &entries[2], nullptr, &entries[4], nullptr, &entries[6], nullptr};
    const me::monitor_manager_factory factory(table, &plugin, &clock, &reporter);
    // Changing the table after construction changes nothing: the factory copied it.
    table[0] = &entries[0];
    // The create methods return a pointer the caller owns, so each is taken over by a unique_ptr
    // straight away.
    std::unique_ptr<me::fifo_monitor_manager_if> fifo(factory.create_fifo_monitor_manager());
    std::unique_ptr<me::end_simulation_manager_if> end(factory.create_end_simulation_manager());
    std::unique_ptr<me::bus_transaction_manager_if> bus(factory.create_bus_transaction_manager());
    std::unique_ptr<me::memory_access_manager_if> memory(factory.create_memory_access_manager());
    std::unique_ptr<me::module_communication_manager_if> communication(
        factory.create_module_communication_manager());
    std::unique_ptr<me::sw_event_monitor_manager_if> sw(factory.create_sw_event_monitor_manager());
    std::unique_ptr<me::cache_event_monitor_manager_if> cache(factory.create_cache_event_monitor_manager());
    std::unique_ptr<me::config_info_manager_if> config(factory.create_config_info_manager());

    EXPECT_NE(dynamic_cast<me::fifo_monitor_manager_null*>(fifo.get()), nullptr);
    EXPECT_NE(dynamic_cast<me::end_simulation_manager*>(end.get()), nullptr);
    EXPECT_TRUE(bus->is_active());
    EXPECT_NE(dynamic_cast<me::memory_access_manager_null*>(memory.get()), nullptr);
    EXPECT_TRUE(communication->is_active());
    EXPECT_FALSE(sw->is_active());
    EXPECT_NE(dynamic_cast<me::cache_event_monitor_manager*>(cache.get()), nullptr);
    EXPECT_FALSE(config->is_active());

    // The real ones call the plug-in with their own table entry; the null ones call nothing.
    end->notify();
    fake_bus_monitor monitor(8);
    // An end with no request or begin before it still results in one call, which is enough to see
    // the handle.
    bus->end_transfer(&monitor);
    fake_fifo fifo_component;
    // table[0] was set after the factory was built, yet this manager is a null one, so the put
    // adds nothing and the count stays at 2.
    fifo->put(&fifo_component);
    const auto& calls = fake::calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].handle, &entries[1]);
    EXPECT_EQ(calls[1].handle, &entries[2]);
}

}  // namespace
