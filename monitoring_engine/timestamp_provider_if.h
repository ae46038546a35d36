#pragma once

#include <cstdint>

namespace ombrix_monitoring_engine {

// Where the managers take their time stamps from.
class timestamp_provider_if {
public:
    virtual ~timestamp_provider_if() = default;
    // Current simulated time in picoseconds; never negative.
    virtual int64_t get_timestamp() = 0;
};

}  // namespace ombrix_monitoring_engine
