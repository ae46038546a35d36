/*
 * Sets up a monitored FIFO run and turns the plug-in's log back into comparable events. The
 * constructor moves the process into the temporary directory and registers a monitoring record
 * whose plug-in logs to plugin.log there. A test adds its own records, calls install(), runs the
 * simulation, and then compares fifo_events() with values built by put_event() and get_event().
 * The working directory is shared by the whole process, so objects that overlap must be destroyed
 * in reverse order of construction.
 */
#include "tests/fifo/monitored_run.h"

#include <limits.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/plugin_log.h"

namespace fifo_test {

std::ostream& operator<<(std::ostream& os, const FifoEvent& e) {
    return os << (e.put ? "put" : "get") << "{id " << e.fifo_id << ", used " << e.used << ", duration "
              << e.duration << ", start " << e.start_time << ", access " << e.access << ", time " << e.time
              << "}";
}

namespace {

// Adding 0.5 before the cast rounds to the nearest picosecond, where a plain cast would cut off a
// product that lands just below a whole number; 2.5 ns gives 2500. Holds for times of zero or
// more.
uint64_t ps(double ns) { return static_cast<uint64_t>(ns * 1000.0 + 0.5); }

}  // namespace

FifoEvent put_event(uint64_t fifo_id, uint64_t used, double start_ns, double time_ns, double duration_ns) {
    return {true, fifo_id, used, ps(duration_ns), ps(start_ns), 0, ps(time_ns)};
}

FifoEvent get_event(uint64_t fifo_id, uint64_t used, double start_ns, double time_ns, double duration_ns) {
    return {false, fifo_id, used, ps(duration_ns), ps(start_ns), 1, ps(time_ns)};
}

MonitoredRun::MonitoredRun() {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) throw std::runtime_error("getcwd failed");
    m_previous_dir = cwd;
    if (chdir(dir.path().c_str()) != 0) throw std::runtime_error("chdir failed");
    const std::string record = test_support::monitoring_record(
        OMBRIX_RECORDING_PLUGIN, test_support::recording_plugin_argument(dir.file("plugin.log")));
    add_record("monitoring_engines", "MonitoringEngine", "monitoring.json", record,
               "MonitoringEngineInfo.avsc");
}

MonitoredRun::~MonitoredRun() {
    // Runs before the members are destroyed, so the process has left dir by the time TempDir's own
    // destructor runs.
    if (chdir(m_previous_dir.c_str()) != 0) {
        // Nothing sensible is left to do in a destructor; the directory is removed all the same.
    }
}

void MonitoredRun::add_record(const std::string& map, const std::string& key, const std::string& name,
                              const std::string& content, const std::string& schema) {
    dir.write(name, content);
    index.add(map, key, dir.file(name), test_support::schema_path(schema));
}

void MonitoredRun::install() const { index.install(); }

std::vector<FifoEvent> MonitoredRun::fifo_events() const {
    std::vector<FifoEvent> events;
    for (const test_support::PluginCall& call : test_support::read_plugin_log(dir.file("plugin.log"))) {
        const bool put = call.entry == "exec_fifo_put_event";
        if (!put && call.entry != "exec_fifo_get_event") continue;
        events.push_back({put, call.number("fifo_id"), call.number("used"), call.number("duration"),
                          call.number("start_time"), call.number("access"), call.number("time")});
    }
    return events;
}

}  // namespace fifo_test
