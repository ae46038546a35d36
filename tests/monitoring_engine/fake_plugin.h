#pragma once

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "monitoring_engine/error_reporter_if.h"
#include "monitoring_engine/plugin_manager.h"
#include "monitoring_engine/timestamp_provider_if.h"

namespace fake {

// One call into the fake plug-in: the entry point, the handle it got, the record's address and a copy of the
// record's bytes (or the end time).
struct Call {
    std::string entry;
    void* handle;
    const void* record;
    std::vector<uint8_t> bytes;
    uint64_t value;

    template <typename T>
    T as() const {
        T t;
        std::memcpy(&t, bytes.data(), sizeof t);
        return t;
    }
};

// Every call since the last clear, in order.
std::vector<Call>& calls();
std::vector<Call> calls_of(const std::string& entry);

// A plug-in without a library: hands out the fake entry points, except the names in `missing`, and records
// the names it was asked for.
class plugin : public ombrix_monitoring_engine::plugin_manager {
public:
    explicit plugin(std::set<std::string> missing = {});
    void* get_symbol(const std::string& name) override;

    std::vector<std::string> asked;

private:
    std::set<std::string> m_missing;
};

class clock : public ombrix_monitoring_engine::timestamp_provider_if {
public:
    int64_t get_timestamp() override { return now; }
    int64_t now = 0;
};

class reporter : public ombrix_monitoring_engine::error_reporter_if {
public:
    void notify_critical_error() override { ++count; }
    int count = 0;
};

}  // namespace fake
