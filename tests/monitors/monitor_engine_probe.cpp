// Runs the monitor engine in a small platform: the engine first, then a driver whose thread plays one case's
// events through real monitors. Run in a directory holding configfiles.json and the monitoring record.
//   monitor_engine_probe stop_at_1500us | sequence | double_start
#include <cstdio>
#include <cstring>
#include <string>
#include <systemc>

#include "cpp/module_communication_monitor.h"
#include "cpp/monitor_engine.h"
#include "cpp/monitorable_component_if.h"
#include "cpp/ombrixlib.h"
#include "cpp/sw_event_monitor.h"
#include "monitoring_engine/fifo_monitorable_if.h"

using namespace sc_core;

namespace {

// Plays three parts at once: the module whose thread produces the events, the component that takes
// its managers from the engine, and the FIFO that is handed to the FIFO manager and asked for its
// state.
class driver : public sc_module,
               public monitorable_component_if,
               public ombrix_monitoring_engine::fifo_monitorable_if {
public:
    SC_HAS_PROCESS(driver);

    // The thread is only registered here and first runs inside sc_start, so the case name is
    // copied into a member for it.
    driver(const sc_module_name& name, const std::string& which) : sc_module(name), m_case(which) {
        SC_THREAD(run);
    }

    // Has to be called before sc_start, since the thread uses the engine pointer and the monitors
    // without checking them. Both module monitors report to the same manager.
    void attach(monitor_engine* engine) override {
        m_engine = engine;
        m_module4.set_manager(engine->get_module_communication_manager());
        m_module2.set_manager(engine->get_module_communication_manager());
        m_software.set_manager(engine->get_sw_event_monitor_manager());
    }

    void get_state(monitor_api::fifo_state& state) override {
        // Fixed values, with the start time equal to the moment of the put in the "sequence" case:
        // 5 ns is 5000 ps.
        state.fifo_id = 21;
        state.used = 1;
        state.duration = 0;
        state.start_time = 5000;
    }

private:
    void run() {
        if (m_case == "stop_at_1500us") {
            wait(1500, SC_US);
            sc_stop();
        } else if (m_case == "sequence") {
            // The waits add up to the times the test expects: put at 5 ns, first communication
            // from 10 to 20, two more started at 30, a software event from 50 to 60, two more
            // started at 70, and the stop 1500 us later at 1500070 ns.
            wait(5, SC_NS);
            m_engine->get_fifo_monitor_manager()->put(this);
            wait(5, SC_NS);
            m_module4.module_communication_start(OMBRIX_COMMUNICATION_MODULE_WRITE, 4, 9, 16, 0xFFFFFFFF);
            wait(10, SC_NS);
            m_module4.module_communication_end(OMBRIX_CHANNEL_DONE);
            wait(10, SC_NS);
            // These two are never ended, so that the end of the run has to close them. Module 4
            // starts before module 2 on purpose of the order check: the plug-in receives them the
            // other way round.
            m_module4.module_communication_start(OMBRIX_COMMUNICATION_DEVICE_READ, 4, 9, 8, 0);
            m_module2.module_communication_start(OMBRIX_COMMUNICATION_REGISTER_READ, 2, 3, 4, 0);
            wait(20, SC_NS);
            m_software.report_sw_event(4, monitor_api::EVENT_START, 12, 0, 1);
            wait(10, SC_NS);
            m_software.report_sw_event(4, monitor_api::EVENT_STOP, 12, 0, 1);
            wait(10, SC_NS);
            // Also left open, with processor 1 started before processor 0, again the reverse of
            // the order in which they are handed over.
            m_software.report_sw_event(1, monitor_api::EVENT_START, 3, 1, 0);
            m_software.report_sw_event(5, monitor_api::EVENT_START, 7, 0, 0);
            wait(1500, SC_US);
            sc_stop();
        } else if (m_case == "double_start") {
            wait(10, SC_NS);
            m_module4.module_communication_start(OMBRIX_COMMUNICATION_MODULE_READ, 4, 9, 16, 0);
            wait(10, SC_NS);
            // Starting again without an end is the critical error. The call still returns, so the
            // line below is printed, but the simulation stops before the next wait is over and the
            // last text must not appear.
            m_module4.module_communication_start(OMBRIX_COMMUNICATION_MODULE_READ, 4, 7, 32, 0xFFFFFFFF);
            printf("operation went on\n");
            wait(10, SC_NS);
            printf("thread resumed after the stop\n");
        }
    }

    std::string m_case;
    monitor_engine* m_engine = nullptr;
    module_communication_monitor m_module4;
    module_communication_monitor m_module2;
    sw_event_monitor m_software;
};

bool all_getters_set(const monitor_engine& engine) {
    return engine.get_fifo_monitor_manager() != nullptr && engine.get_bus_transaction_manager() != nullptr &&
           engine.get_memory_access_manager() != nullptr &&
           engine.get_module_communication_manager() != nullptr &&
           engine.get_sw_event_monitor_manager() != nullptr &&
           engine.get_cache_event_monitor_manager() != nullptr;
}

}  // namespace

int sc_main(int argc, char* argv[]) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <case>\n", argv[0]);
        return 64;
    }
    ombrixlib_initialize();
    monitor_engine engine("monitor_engine");
    driver module("driver", argv[1]);
    // Checked before attach hands the managers to the monitors, so that a null one ends the run
    // with its own exit code.
    if (!all_getters_set(engine)) {
        printf("a manager getter gave null\n");
        return 3;
    }
    module.attach(&engine);
    // Has no time limit: the run lasts until something calls sc_stop, or until no events are left.
    sc_start();
    printf("ended at %s\n", sc_time_stamp().to_string().c_str());
    return 0;
}
