#pragma once

class monitor_engine;

// A component that reports to the monitoring plug-in. The top level attaches each one to the monitor engine
// after all modules are built, before the simulation starts; the component takes its event manager there.
class monitorable_component_if {
public:
    virtual ~monitorable_component_if() = default;
    virtual void attach(monitor_engine* engine) = 0;
};
