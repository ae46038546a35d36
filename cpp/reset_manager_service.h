#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <systemc>
#include <thread>

#include "src/hw/src/json/headers/ResetManagerInfo.h"

class async_stop_request;

// Behaviour of the reset manager: the reset pulse, the verbose running-time report and the stop-file watcher.
//
// The record is found under the instance name (the constructor name without its "_services"). Without one the
// run is stopped at its start and nothing else is set up; a record with a negative reset_cycles ends the
// process with exit code 2.
class reset_manager_service : public sc_core::sc_module {
public:
    SC_HAS_PROCESS(reset_manager_service);
    reset_manager_service(const sc_core::sc_module_name& name, sc_core::sc_out<bool>& reset,
                          sc_core::sc_time period, bool verbose);
    // Stops and joins the watcher, so it never acts after its owner is gone.
    ~reset_manager_service() override;

    static bool has_information(const std::string& name);
    static ResetManagerInfo load_information(const std::string& name);

    // The line of the service's own report of a negative reset_cycles: the line of its definition, just
    // above the constructor.
    struct report_lines {
        static const int negative_reset_cycles;
    };

protected:
    void before_end_of_elaboration() override;

private:
    void thread();
    void running_thread();
    // Runs on its own OS thread; it never calls into the kernel itself.
    void sc_stop_thread();
    // Any thread: a requested stop, through the asynchronous stop request.
    void request_stop();

    sc_core::sc_time clock_period;
    sc_core::sc_time running_period;
    sc_core::sc_out<bool>& reset;
    int reset_cycles;
    bool verbose;

    std::unique_ptr<async_stop_request> stop_request;
    std::mutex watcher_mutex;
    std::condition_variable watcher_wakeup;
    bool watcher_ended = false;
    std::thread watcher;
};
