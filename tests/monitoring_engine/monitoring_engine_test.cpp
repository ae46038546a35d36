/*
 * Runs the whole engine against real shared libraries that log the calls they receive, and checks
 * its output, its managers and that log. Construction opens the library, looks up the entry
 * points, creates a context and fetches the table from which each manager becomes real or null;
 * after that the managers turn monitor callbacks into plug-in records. Where the whole log is
 * checked, the engine is ended and destroyed first, so that the closing calls are in it. The clock
 * and reporter are passed as pointers and are declared before the engine, so they outlive it.
 */
#include "monitoring_engine/monitoring_engine.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "monitoring_engine/bus_monitorable_if.h"
#include "monitoring_engine/bus_transaction_manager_null.h"
#include "monitoring_engine/cache_event_monitor_manager_null.h"
#include "monitoring_engine/config_info_manager_null.h"
#include "monitoring_engine/end_simulation_manager_null.h"
#include "monitoring_engine/fifo_monitor_manager_null.h"
#include "monitoring_engine/fifo_monitorable_if.h"
#include "monitoring_engine/memory_access_manager_null.h"
#include "monitoring_engine/module_communication_manager_null.h"
#include "monitoring_engine/module_communication_monitorable_if.h"
#include "monitoring_engine/sw_event_monitor_manager_null.h"
#include "monitoring_engine/sw_event_monitorable_if.h"
#include "tests/monitoring_engine/fake_plugin.h"
#include "tests/support/plugin_log.h"
#include "tests/support/temp_dir.h"

namespace me = ombrix_monitoring_engine;
using test_support::entry_names;
using test_support::read_plugin_log;
using test_support::recording_plugin_argument;
using Names = std::vector<std::string>;

namespace {

// Builds the exact line expected for one failed lookup, including the loader's own wording; the
// library appears under the path it was opened by.
std::string lookup_message(const std::string& name, const std::string& library) {
    return "Monitoring plugin: ERROR couldn't load symbol " + name + ". dlerror: " + library +
           ": undefined symbol: " + name + "\n";
}

// Which of the eight managers are null managers, in table order.
std::vector<bool> null_managers(const me::monitoring_engine& engine) {
    // A dynamic_cast to the null class gives a null pointer for a real manager, so true means a
    // null manager. The position equals the slot number in the plug-in's table: module
    // communications come at index 4.
    return {
        dynamic_cast<me::fifo_monitor_manager_null*>(engine.get_fifo_monitor_manager()) != nullptr,
        dynamic_cast<me::end_simulation_manager_null*>(engine.get_end_simulation_manager()) != nullptr,
        dynamic_cast<me::bus_transaction_manager_null*>(engine.get_bus_transaction_manager()) != nullptr,
        dynamic_cast<me::memory_access_manager_null*>(engine.get_memory_access_manager()) != nullptr,
        dynamic_cast<me::module_communication_manager_null*>(engine.get_module_communication_manager()) !=
            nullptr,
        dynamic_cast<me::sw_event_monitor_manager_null*>(engine.get_sw_event_monitor_manager()) != nullptr,
        dynamic_cast<me::cache_event_monitor_manager_null*>(engine.get_cache_event_monitor_manager()) !=
            nullptr,
        dynamic_cast<me::config_info_manager_null*>(engine.get_config_info_manager()) != nullptr,
    };
}

const std::vector<bool> all_null(8, true);
const std::vector<bool> none_null(8, false);

// One construction and teardown. The log is cumulative, so after_destruction starts with the
// entries already in construction.
struct EngineCase {
    const char* name;
    std::string path;
    unsigned mask;
    bool null_context;
    std::string out;          // everything the construction prints
    Names construction;       // the plug-in's log after construction
    std::vector<bool> null;   // which managers are null
    Names after_destruction;  // the whole log after end() and destruction
};

TEST(MonitoringEngine, PluginCases) {
    const std::string full = OMBRIX_RECORDING_PLUGIN;
    const std::string create_only = OMBRIX_RECORDING_PLUGIN_CREATE_ONLY;
    const std::string empty = OMBRIX_RECORDING_PLUGIN_EMPTY;
    const std::string no_fifo_get = OMBRIX_RECORDING_PLUGIN_NO_FIFO_GET;
    const Names create_get = {"exec_create_context", "exec_get_event_managers"};
    const Names whole_life = {"exec_create_context", "exec_get_event_managers", "exec_end",
                              "exec_destroy_context"};
    // Mask 0x10 has just bit 4 set, so index 4 is the one real manager.
    const std::vector<bool> only_slot_4 = {true, true, true, true, false, true, true, true};
    // A failed lookup does not stop the next one: the library that exports nothing gives five
    // lines, in lookup order. Without a manager table or with a null context, all managers are
    // null and teardown makes no further plug-in call. With mask 0x00 the context still exists, so
    // exec_end and exec_destroy_context still run. A missing category symbol such as
    // exec_fifo_get_event costs one message but leaves its manager real.
    const EngineCase cases[] = {
        {"empty path", "", 0xFF, false, "", {}, all_null, {}},
        {"create only",
         create_only,
         0xFF,
         false,
         lookup_message("exec_start", create_only) + lookup_message("exec_get_event_managers", create_only) +
             lookup_message("exec_end", create_only) + lookup_message("exec_destroy_context", create_only),
         {"exec_create_context"},
         all_null,
         {"exec_create_context"}},
        {"exports nothing",
         empty,
         0xFF,
         false,
         lookup_message("exec_create_context", empty) + lookup_message("exec_start", empty) +
             lookup_message("exec_get_event_managers", empty) + lookup_message("exec_end", empty) +
             lookup_message("exec_destroy_context", empty),
         {},
         all_null,
         {}},
        {"null context", full, 0xFF, true, "", {"exec_create_context"}, all_null, {"exec_create_context"}},
        {"all slots", full, 0xFF, false, "", create_get, none_null, whole_life},
        {"no slot", full, 0x00, false, "", create_get, all_null, whole_life},
        {"only module communications", full, 0x10, false, "", create_get, only_slot_4, whole_life},
        {"one category symbol missing", no_fifo_get, 0xFF, false,
         lookup_message("exec_fifo_get_event", no_fifo_get), create_get, none_null, whole_life},
    };
    for (const EngineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own directory, so its log holds no entries of the previous case;
        // where no plug-in call is made, the log is expected to read as empty.
        test_support::TempDir dir;
        const std::string log = dir.file("plugin.log");
        fake::clock clock;
        fake::reporter reporter;
        testing::internal::CaptureStdout();
        // Held by pointer so that the test can destroy the engine and then read what the teardown
        // added to the log.
        auto engine = std::make_unique<me::monitoring_engine>(
            recording_plugin_argument(log, c.mask, c.null_context), c.path, &clock, &reporter);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(entry_names(read_plugin_log(log)), c.construction);
        EXPECT_EQ(null_managers(*engine), c.null);
        // A context exists whenever exec_create_context ran and did not return null.
        EXPECT_EQ(engine->get_context_handle() != nullptr, !c.construction.empty() && !c.null_context);
        engine->end();
        engine.reset();
        EXPECT_EQ(entry_names(read_plugin_log(log)), c.after_destruction);
        if (!c.path.empty()) {
            // RTLD_NOLOAD returns a handle only for a library already in the process and loads
            // nothing, so null shows that the engine has released it.
            EXPECT_EQ(dlopen(c.path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded";
        }
    }
}

// A library that fails to open leaves the engine usable: one message is printed, all eight
// managers are null and there is no context.
TEST(MonitoringEngine, LibraryThatCannotBeOpened) {
    fake::clock clock;
    fake::reporter reporter;
    testing::internal::CaptureStdout();
    me::monitoring_engine engine("log=/dev/null", "/nonexistent/libnothing.so", &clock, &reporter);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(
        out,
        "Monitoring plugin failed to open /nonexistent/libnothing.so with error /nonexistent/libnothing.so: "
        "cannot open shared object file: No such file or directory\n");
    EXPECT_EQ(null_managers(engine), all_null);
    EXPECT_EQ(engine.get_context_handle(), nullptr);
    // Behaves as if no path had been given: lookups are silent.
    testing::internal::CaptureStdout();
    EXPECT_EQ(engine.get_plugin_manager()->get_symbol("exec_start"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The plug-in path goes to the dynamic loader as written: with a slash it is taken from the working
// directory, without one it is looked up on the system's library path only, not in the working directory.
TEST(MonitoringEngine, PluginPathAsTheLoaderTakesIt) {
    test_support::TempDir dir;
    const std::string file = "libombrix_path_case.so";
    // Copies the plug-in under a name that the loader is not expected to find on its library path,
    // so the bare name fails even though the file is in the working directory.
    test_support::write_file(dir.file(file), test_support::read_file(OMBRIX_RECORDING_PLUGIN));
    struct Case {
        std::string path;
        bool opened;
    };
    const Case cases[] = {{file, false}, {"./" + file, true}, {dir.file(file), true}};
    // With a null buffer getcwd allocates the result itself, hence the free at the end.
    char* previous = getcwd(nullptr, 0);
    ASSERT_NE(previous, nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    for (const Case& c : cases) {
        fake::clock clock;
        fake::reporter reporter;
        testing::internal::CaptureStdout();
        // The engine is destroyed at the end of each pass, so its library is released before the
        // next path is tried.
        me::monitoring_engine engine("log=/dev/null", c.path, &clock, &reporter);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(engine.get_context_handle() != nullptr, c.opened) << c.path << ": " << out;
        const std::string refusal = "Monitoring plugin failed to open " + c.path + " with error " + c.path +
                                    ": cannot open shared object file: No such file or directory\n";
        EXPECT_EQ(out, c.opened ? "" : refusal) << c.path;
    }
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow and before the temporary directory goes out of scope.
    EXPECT_EQ(chdir(previous), 0);
    free(previous);
}

// A loader error left over from elsewhere must not be taken for a failed lookup.
TEST(MonitoringEngine, StaleLoaderErrorIsNotReported) {
    test_support::TempDir dir;
    fake::clock clock;
    fake::reporter reporter;
    // This failure leaves a message pending in dlerror. Code that calls dlsym and then dlerror
    // without clearing it first would take that message for its own.
    EXPECT_EQ(dlopen("/nonexistent/libstale.so", RTLD_NOW), nullptr);
    testing::internal::CaptureStdout();
    me::monitoring_engine engine(recording_plugin_argument(dir.file("plugin.log")), OMBRIX_RECORDING_PLUGIN,
                                 &clock, &reporter);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Sends flags 0x80 at the start and adds 0x40 at the end, so the finished record has to show 0xC0.
class communication : public me::module_communication_monitorable_if {
public:
    void get_communication_state(monitor_api::module_communication_state& s) override {
        s = {3, 4, 8, 1, 0x80};
    }
    uint32_t get_source_id() override { return 3; }
    void update_communication_state(monitor_api::module_communication_state& s) override { s.flags |= 0x40; }
};

// Leaves access and time unset: the manager fills them, with access 0 for a put and the time from
// the clock. start_time 90 has to pass through unchanged although the clock stands at 100.
class fifo : public me::fifo_monitorable_if {
public:
    void get_state(monitor_api::fifo_state& s) override {
        s.fifo_id = 7;
        s.used = 2;
        s.duration = 0;
        s.start_time = 90;
    }
};

// The record's source is 4 while get_source_id returns 10, which shows that the logged source_id
// comes from get_data. The three phase times are left to the manager, which adds offset to the
// clock.
class bus : public me::bus_monitorable_if {
public:
    void get_data(monitor_api::bus_transaction_data& d) override {
        d.interconnect_id = 8;
        d.source_id = 4;
        d.target_id = 10;
        d.length = 4;
        d.address = 0xA4000020;
        d.type = 1;
        d.reserved = 0;
    }
    uint32_t get_source_id() override { return 10; }
    uint64_t get_time_offset() override { return offset; }
    uint64_t offset = 0;
};

// Sequence 0 starts the event and 1 stops it; the other values stay the same so that both calls
// refer to one processor and core.
class sw_event : public me::sw_event_monitorable_if {
public:
    void get_sw_event_state(monitor_api::sw_event_state& s) override { s = {1, 2, 12, 4, sequence}; }
    uint32_t sequence = 0;
};

// What the plug-in decodes with its own record definitions matches what the engine sent, each call with the
// handle of its own slot, and the plug-in may keep the argument pointer for its whole life.
TEST(MonitoringEngine, RecordsReachThePluginIntact) {
    test_support::TempDir dir;
    const std::string log = dir.file("plugin.log");
    fake::clock clock;
    fake::reporter reporter;
    std::string argument = recording_plugin_argument(log);
    auto engine =
        std::make_unique<me::monitoring_engine>(argument, OMBRIX_RECORDING_PLUGIN, &clock, &reporter);
    // Overwrites the caller's string after construction. The argument logged at
    // exec_destroy_context still has to read as the original, so the engine cannot rely on this
    // buffer.
    argument.assign(argument.size(), 'x');

    communication module;
    fifo word;
    clock.now = 100;
    engine->get_fifo_monitor_manager()->put(&word);
    engine->get_module_communication_manager()->start_communication(&module);
    clock.now = 2500;
    engine->get_module_communication_manager()->end_communication(&module);
    bus transaction;
    // The clock stays at 2500 for all three phases, so the offsets alone separate them: 2500 +
    // 10000 = 12500, 2500 + 20000 = 22500 and 2500 + 40000 = 42500.
    transaction.offset = 10000;
    engine->get_bus_transaction_manager()->request_transfer(&transaction);
    transaction.offset = 20000;
    engine->get_bus_transaction_manager()->begin_transfer(&transaction);
    transaction.offset = 40000;
    engine->get_bus_transaction_manager()->end_transfer(&transaction);
    sw_event task;
    // Starts the event at clock 2500; the second call, at 3000 with sequence 1, completes it and
    // produces the one record.
    engine->get_sw_event_monitor_manager()->sw_event(&task);
    clock.now = 3000;
    task.sequence = 1;
    engine->get_sw_event_monitor_manager()->sw_event(&task);
    engine->get_config_info_manager()->add_component_name({12, "display0"});
    engine->get_config_info_manager()->add_memory_size({44, 5});
    engine->get_config_info_manager()->add_fifo_connectivity({1, 2, 3, 4, 0xFFFFFFFF});
    engine->start();
    engine->get_end_simulation_manager()->notify();
    engine->end();
    engine.reset();

    const auto calls = read_plugin_log(log);
    // The put is logged at once, but a communication start, a bus request or begin and an event
    // start leave no entry, since those records are sent when they are complete. The indexes below
    // rely on this order, so a mismatch ends the test.
    ASSERT_EQ(entry_names(calls),
              (Names{"exec_create_context", "exec_get_event_managers", "exec_fifo_put_event",
                     "exec_end_communication", "exec_bus_transaction", "exec_sw_event",
                     "exec_add_component_name", "exec_add_memory_size", "exec_add_fifo_connectivity",
                     "exec_start", "exec_end_of_simulation", "exec_end", "exec_destroy_context"}));
    EXPECT_EQ(calls[1].text("zeroed"), "1");
    EXPECT_EQ(calls[1].text("context"), "ok");
    const auto& put = calls[2];
    EXPECT_EQ(put.number("slot"), 0u);
    EXPECT_EQ(put.number("fifo_id"), 7u);
    EXPECT_EQ(put.number("used"), 2u);
    EXPECT_EQ(put.number("start_time"), 90u);
    EXPECT_EQ(put.number("access"), 0u);
    EXPECT_EQ(put.number("time"), 100u);
    const auto& end = calls[3];
    EXPECT_EQ(end.number("slot"), 4u);
    EXPECT_EQ(end.number("source_id"), 3u);
    EXPECT_EQ(end.number("destination_id"), 4u);
    EXPECT_EQ(end.number("size"), 8u);
    EXPECT_EQ(end.number("type"), 1u);
    EXPECT_EQ(end.text("flags"), "0xC0");
    EXPECT_EQ(end.number("start_time"), 100u);
    EXPECT_EQ(end.number("end_time"), 2500u);
    EXPECT_EQ(end.number("completed"), 0u);
    const auto& transfer = calls[4];
    EXPECT_EQ(transfer.number("slot"), 2u);
    EXPECT_EQ(transfer.number("interconnect_id"), 8u);
    EXPECT_EQ(transfer.number("source_id"), 4u);
    EXPECT_EQ(transfer.number("target_id"), 10u);
    EXPECT_EQ(transfer.number("length"), 4u);
    EXPECT_EQ(transfer.text("address"), "0xA4000020");
    EXPECT_EQ(transfer.number("type"), 1u);
    EXPECT_EQ(transfer.number("reserved"), 0u);
    EXPECT_EQ(transfer.number("request_time"), 12500u);
    EXPECT_EQ(transfer.number("begin_time"), 22500u);
    EXPECT_EQ(transfer.number("end_time"), 42500u);
    const auto& event = calls[5];
    EXPECT_EQ(event.number("slot"), 5u);
    EXPECT_EQ(event.number("processor"), 1u);
    EXPECT_EQ(event.number("core"), 2u);
    EXPECT_EQ(event.number("number"), 12u);
    EXPECT_EQ(event.number("type"), 4u);
    EXPECT_EQ(event.number("start_time"), 2500u);
    EXPECT_EQ(event.number("end_time"), 3000u);
    EXPECT_EQ(event.number("completed"), 0u);
    EXPECT_EQ(calls[6].number("slot"), 7u);
    EXPECT_EQ(calls[6].number("id"), 12u);
    EXPECT_EQ(calls[6].text("name"), "display0");
    EXPECT_EQ(calls[7].number("memory_id"), 44u);
    EXPECT_EQ(calls[7].number("size"), 5u);
    // 0xFFFFFFFF is logged as 4294967295, so the plug-in reads the field as unsigned.
    EXPECT_EQ(calls[8].text("values"), "1,2,3,4,4294967295");
    EXPECT_EQ(calls[9].text("context"), "ok");
    EXPECT_EQ(calls[10].number("slot"), 1u);
    // notify() sends the current clock value, last set to 3000.
    EXPECT_EQ(calls[10].number("time"), 3000u);
    EXPECT_EQ(calls[11].text("context"), "ok");
    EXPECT_EQ(calls[12].text("context"), "ok");
    EXPECT_EQ(calls[12].text("argument"), recording_plugin_argument(log));
}

}  // namespace
