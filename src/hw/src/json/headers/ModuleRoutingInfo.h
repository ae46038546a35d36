#pragma once

#include <cstdint>
#include <vector>

#include "avro/specific.h"

// One FIFO or register route of a hardware module. Register routes use only the destination (the register
// file id) and the port.
struct RoutingInfo {
    int32_t destination_id;
    int32_t port_index;
    int32_t data_width;
    bool is_sw;
};

// One device port of a hardware module and the devices reached through it.
struct DeviceInfo {
    int32_t device_info_id;
    int32_t port_index;
    int32_t interconnect_width;
    std::vector<int32_t> device_ids;
};

// A hardware module's routing record (the "modules" map of the configuration index).
struct ModuleRoutingInfo {
    std::vector<RoutingInfo> module_read_routes;
    std::vector<RoutingInfo> module_write_routes;
    std::vector<RoutingInfo> register_write_routes;
    std::vector<RoutingInfo> register_read_routes;
    std::vector<DeviceInfo> device_routes;
};

namespace avro {

template <>
struct codec_traits<RoutingInfo> {
    static void decode(Decoder& d, RoutingInfo& v) {
        decode_record(d, v.destination_id, v.port_index, v.data_width, v.is_sw);
    }
    static void encode(Encoder& e, const RoutingInfo& v) {
        encode_record(e, v.destination_id, v.port_index, v.data_width, v.is_sw);
    }
};

template <>
struct codec_traits<DeviceInfo> {
    static void decode(Decoder& d, DeviceInfo& v) {
        decode_record(d, v.device_info_id, v.port_index, v.interconnect_width, v.device_ids);
    }
    static void encode(Encoder& e, const DeviceInfo& v) {
        encode_record(e, v.device_info_id, v.port_index, v.interconnect_width, v.device_ids);
    }
};

template <>
struct codec_traits<ModuleRoutingInfo> {
    static void decode(Decoder& d, ModuleRoutingInfo& v) {
        decode_record(d, v.module_read_routes, v.module_write_routes, v.register_write_routes,
                      v.register_read_routes, v.device_routes);
    }
    static void encode(Encoder& e, const ModuleRoutingInfo& v) {
        encode_record(e, v.module_read_routes, v.module_write_routes, v.register_write_routes,
                      v.register_read_routes, v.device_routes);
    }
};

}  // namespace avro
