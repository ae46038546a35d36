#pragma once

#include <string>
#include <vector>

#include "avro/specific.h"

// Which processor FIFO adapters sit behind an interconnect, under the key "<interconnect>_monitoring_info" of
// the index map interconnect_monitoring.
struct MonitoringInterconnect {
    std::vector<std::string> adapter_names;
};

namespace avro {

template <>
struct codec_traits<MonitoringInterconnect> {
    static void decode(Decoder& d, MonitoringInterconnect& v) { decode_record(d, v.adapter_names); }
};

}  // namespace avro
