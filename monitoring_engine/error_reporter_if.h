#pragma once

namespace ombrix_monitoring_engine {

// Receives the managers' critical errors (invalid event sequences).
class error_reporter_if {
public:
    virtual void notify_critical_error() = 0;

protected:
    // Never deleted through this interface.
    ~error_reporter_if() = default;
};

}  // namespace ombrix_monitoring_engine
