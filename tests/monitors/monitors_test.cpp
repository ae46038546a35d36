/*
 * Checks two monitors from the outside: each test attaches a manager to a monitor, makes the calls
 * a simulated module would make, and inspects what the manager got. The recording managers don't
 * receive values as arguments; they are handed the monitor and read its state back through the
 * monitorable interface during the call. For communications, the start must come before the end,
 * because the end updates the record that the start filled. The null managers and the unattached
 * monitors cover the paths where nothing is to be recorded.
 */
#include <gtest/gtest.h>

#include <vector>

#include "cpp/module_communication_monitor.h"
#include "cpp/sw_event_monitor.h"
#include "monitoring_engine/module_communication_manager_if.h"
#include "monitoring_engine/module_communication_manager_null.h"
#include "monitoring_engine/sw_event_monitor_manager_if.h"
#include "monitoring_engine/sw_event_monitor_manager_null.h"

namespace me = ombrix_monitoring_engine;

namespace {

// Reads the monitor back the way the real manager does: the state at the start, the status bit at the end.
class recording_manager : public me::module_communication_manager_if {
public:
    void start_communication(me::module_communication_monitorable_if* monitor) override {
        monitor->get_communication_state(record);
        source_ids.push_back(monitor->get_source_id());
        ++starts;
    }
    // Passes in the same record that the start filled, so the status bit joins the flags already
    // there: 0x80 from a wait-forever start plus 0x40 for done gives 0xC0.
    void end_communication(me::module_communication_monitorable_if* monitor) override {
        monitor->update_communication_state(record);
        ++ends;
    }
    void end() override {}
    bool is_active() const override { return true; }

    // Holds a single communication, and another start overwrites it; the table test therefore
    // builds a new manager for each case.
    monitor_api::module_communication_state record{};
    std::vector<uint32_t> source_ids;
    int starts = 0;
    int ends = 0;
};

monitor_api::module_communication_state state_of(module_communication_monitor& monitor) {
    monitor_api::module_communication_state state{};
    monitor.get_communication_state(state);
    return state;
}

TEST(ModuleCommunicationMonitor, StartAndEndCodes) {
    struct Case {
        uint32_t type;
        uint32_t timeout;
        uint32_t status;
        // Equals the type passed in up to 8; the out-of-range 9 must come back as 8.
        uint32_t recorded_type;
        uint8_t flags;  // what the manager holds after the end
    };
    // Flags are the start's bit combined with one status bit: 0x80 only for timeout 0xFFFFFFFF,
    // then 0x40 for status 0, 0x20 for 1 or 2, and 0x10 for others. Type 3 with wait-forever and
    // status 3 thus gives 0x80 + 0x10 = 0x90.
    const Case cases[] = {
        {0, 0xFFFFFFFF, 0, 0, 0xC0},                                                   // wait forever, done
        {1, 0, 1, 1, 0x20},                                                            // no wait, FIFO full
        {0, 0, 2, 0, 0x20},                                                            // no wait, FIFO empty
        {2, 0, 0, 2, 0x40},          {3, 0xFFFFFFFF, 3, 3, 0x90},                      // any other status
        {4, 0, 5, 4, 0x10},          {5, 0, 13, 5, 0x10},         {9, 0, 0, 8, 0x40},  // out-of-range type
        {8, 1, 0, 8, 0x40},  // a timeout that is not wait-forever sets no flag
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " status " + std::to_string(c.status));
        recording_manager manager;
        module_communication_monitor monitor;
        monitor.set_manager(&manager);
        monitor.module_communication_start(static_cast<eOmbrixCommunicationType>(c.type), 17, 9, 64,
                                           c.timeout);
        ASSERT_EQ(manager.starts, 1);
        EXPECT_EQ(manager.record.source_id, 17u);
        EXPECT_EQ(manager.record.destination_id, 9u);
        EXPECT_EQ(manager.record.size, 64u);
        EXPECT_EQ(manager.record.type, c.recorded_type);
        // The id given to the start must also be visible through get_source_id() by the time the
        // manager is called, not just in the copied state.
        EXPECT_EQ(manager.source_ids, std::vector<uint32_t>{17});
        monitor.module_communication_end(static_cast<eOmbrixChannelStatus>(c.status));
        ASSERT_EQ(manager.ends, 1);
        EXPECT_EQ(manager.record.flags, c.flags);
        // The monitor keeps the start's flags; only the manager's record gets the status bit.
        EXPECT_EQ(state_of(monitor).flags, c.timeout == 0xFFFFFFFF ? 0x80 : 0x00);
    }
}

TEST(ModuleCommunicationMonitor, NothingBeforeAttachNorWithTheNullManager) {
    me::module_communication_manager_null null_manager;
    for (bool attached : {false, true}) {
        SCOPED_TRACE(attached ? "null manager" : "not attached");
        module_communication_monitor monitor;
        // A non-zero id set beforehand shows that the ignored start leaves existing state alone: 6
        // must survive although the start passes 17.
        monitor.set_source_id(6);
        if (attached) monitor.set_manager(&null_manager);
        monitor.module_communication_start(OMBRIX_COMMUNICATION_DEVICE_WRITE, 17, 9, 64, 0xFFFFFFFF);
        monitor.module_communication_end(OMBRIX_CHANNEL_DONE);
        const monitor_api::module_communication_state state = state_of(monitor);
        EXPECT_EQ(state.source_id, 6u);
        EXPECT_EQ(state.destination_id, 0u);
        EXPECT_EQ(state.size, 0u);
        EXPECT_EQ(state.type, 0u);
        EXPECT_EQ(state.flags, 0u);
    }
}

class recording_sw_manager : public me::sw_event_monitor_manager_if {
public:
    void sw_event(me::sw_event_monitorable_if* monitor) override {
        monitor_api::sw_event_state state{};
        monitor->get_sw_event_state(state);
        events.push_back(state);
    }
    bool is_active() const override { return true; }
    void end() override {}

    std::vector<monitor_api::sw_event_state> events;
};

TEST(SwEventMonitor, EventReachesTheManager) {
    recording_sw_manager manager;
    sw_event_monitor monitor;
    monitor.set_manager(&manager);
    monitor.report_sw_event(4, monitor_api::EVENT_STOP, 12, 0, 1);
    // Must be fatal, since the checks below index events[0].
    ASSERT_EQ(manager.events.size(), 1u);
    EXPECT_EQ(manager.events[0].processor, 0u);
    EXPECT_EQ(manager.events[0].core, 1u);
    EXPECT_EQ(manager.events[0].number, 12u);
    EXPECT_EQ(manager.events[0].type, 4u);
    EXPECT_EQ(manager.events[0].sequence, 1u);

    // With the null manager the call simply does nothing.
    me::sw_event_monitor_manager_null null_manager;
    // Replaces the recording manager, whose count must then stay at 1.
    monitor.set_manager(&null_manager);
    monitor.report_sw_event(1, monitor_api::EVENT_START, 3, 2, 0);
    EXPECT_EQ(manager.events.size(), 1u);
}

// Unlike the communication monitor, this one requires a manager before its first event. The call
// runs in a child process, and the expected text is matched against that child's stderr.
TEST(SwEventMonitorDeathTest, EventBeforeAttach) {
    sw_event_monitor monitor;
    EXPECT_DEATH(monitor.report_sw_event(1, monitor_api::EVENT_START, 3, 2, 0), "m_manager != NULL");
}

}  // namespace
