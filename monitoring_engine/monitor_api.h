#pragma once

// The records that cross the boundary to the monitoring plug-in, and the entry point types. The layouts are a
// binary interface with plug-ins built elsewhere: every size and offset below is fixed, hence the asserts.

#include <cstddef>
#include <cstdint>

namespace monitor_api {

// One FIFO word operation.
struct fifo_state {
    uint32_t fifo_id;
    uint32_t used;
    uint64_t duration;
    uint64_t start_time;
    uint32_t access;  // 0 put, 1 get
    uint64_t time;
};

// One interconnect transaction.
struct bus_transaction_data {
    uint32_t interconnect_id;
    uint32_t source_id;
    uint32_t target_id;
    uint32_t length;
    uint32_t address;
    uint32_t type;
    uint8_t reserved;
    uint64_t request_time;
    uint64_t begin_time;
    uint64_t end_time;
};

// What a module's communication monitor reports at a start; the head of the manager's per-module record.
struct module_communication_state {
    uint32_t source_id;
    uint32_t destination_id;
    uint32_t size;
    uint32_t type;
    uint8_t flags;
};

// Software event kinds as the processor services pass them.
typedef uint32_t sw_event_type;

enum event_sequence_type : uint32_t { EVENT_START = 0, EVENT_STOP = 1 };

// One software event as its monitor hands it to the manager; never seen by the plug-in.
struct sw_event_state {
    uint32_t processor;
    uint32_t core;
    uint32_t number;
    sw_event_type type;
    uint32_t sequence;  // an event_sequence_type
};

// No component of this platform reports cache events or memory accesses; the fields after the leading time
// (cache) and before the trailing time (memory) are this system's choice and bind reporter and plug-in alike.
struct cache_event_data {
    uint64_t time;
    uint64_t address;
    uint32_t processor;
    uint32_t core;
    uint32_t kind;
};

struct memory_access_data {
    uint32_t memory_id;
    uint32_t access;  // 0 read, 1 write
    uint64_t address;
    uint32_t length;
    uint32_t initiator_id;
    uint64_t time;  // filled with an offset by the reporter; the manager adds the current time
};

struct component_name {
    uint32_t id;
    const char* name;
};

struct memory_size {
    uint32_t memory_id;
    uint32_t size;
};

// Five configured integers, passed through unchanged; their meaning is the plug-in's.
struct fifo_connectivity {
    uint32_t value1;
    uint32_t value2;
    uint32_t value3;
    uint32_t value4;
    uint32_t value5;
};

}  // namespace monitor_api

namespace ombrix_monitoring_engine {

// Per-module record of the module communication manager, handed to exec_end_communication.
struct module_communication_internal_data_type {
    monitor_api::module_communication_state state;
    uint64_t start_time;
    uint64_t end_time;
    uint8_t completed;
};

// Per-(processor, core) record of the software event manager, handed to exec_sw_event.
struct sw_event_internal_data_type {
    uint32_t processor;
    uint32_t core;
    uint32_t number;
    monitor_api::sw_event_type type;
    uint64_t start_time;
    uint64_t end_time;
    uint8_t completed;
};

// Number of entries of the event manager table that exec_get_event_managers fills.
constexpr size_t event_manager_count = 8;

// Entry points of the plug-in. Results other than the context are never used, so they are taken as void.
extern "C" {
typedef void* (*exec_create_context_t)(const char* argument);
typedef void (*exec_start_t)(void* context);
typedef void (*exec_get_event_managers_t)(void* context, void** table);
typedef void (*exec_end_t)(void* context);
typedef void (*exec_destroy_context_t)(void* context);

typedef void (*exec_fifo_event_t)(void* manager, const monitor_api::fifo_state* state);
typedef void (*exec_end_of_simulation_t)(void* manager, uint64_t end_time);
typedef void (*exec_bus_transaction_t)(void* manager, const monitor_api::bus_transaction_data* data);
typedef void (*exec_memory_access_t)(void* manager, const monitor_api::memory_access_data* data);
typedef void (*exec_end_communication_t)(void* manager, const module_communication_internal_data_type* data);
typedef void (*exec_sw_event_t)(void* manager, const sw_event_internal_data_type* data);
typedef void (*exec_cache_event_t)(void* manager, const monitor_api::cache_event_data* data);
typedef void (*exec_add_component_name_t)(void* manager, const monitor_api::component_name* name);
typedef void (*exec_add_memory_size_t)(void* manager, const monitor_api::memory_size* size);
typedef void (*exec_add_fifo_connectivity_t)(void* manager,
                                             const monitor_api::fifo_connectivity* connectivity);
}

}  // namespace ombrix_monitoring_engine

// The boundary is that of a 64-bit little-endian program: 8-byte pointers and 64-bit fields, 8-byte aligned.
static_assert(sizeof(void*) == 8 && alignof(uint64_t) == 8 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "64-bit little-endian plug-in boundary");

#define OMBRIX_LAYOUT(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "::" #field)

static_assert(sizeof(monitor_api::fifo_state) == 40, "fifo_state size");
OMBRIX_LAYOUT(monitor_api::fifo_state, fifo_id, 0);
OMBRIX_LAYOUT(monitor_api::fifo_state, used, 4);
OMBRIX_LAYOUT(monitor_api::fifo_state, duration, 8);
OMBRIX_LAYOUT(monitor_api::fifo_state, start_time, 16);
OMBRIX_LAYOUT(monitor_api::fifo_state, access, 24);
OMBRIX_LAYOUT(monitor_api::fifo_state, time, 32);

static_assert(sizeof(monitor_api::bus_transaction_data) == 56, "bus_transaction_data size");
OMBRIX_LAYOUT(monitor_api::bus_transaction_data, interconnect_id, 0);
OMBRIX_LAYOUT(monitor_api::bus_transaction_data, source_id, 4);
OMBRIX_LAYOUT(monitor_api::bus_transaction_data, target_id, 8);
OMBRIX_LAYOUT(monitor_api::bus_transaction_data, length, 12);
OMBRIX_LAYOUT(monitor_api::bus_transaction_data, address, 16);
OMBRIX_LAYOUT(monitor_api::bus_transaction_data, type, 20);
OMBRIX_LAYOUT(monitor_api::bus_transaction_data, reserved, 24);
OMBRIX_LAYOUT(monitor_api::bus_transaction_data, request_time, 32);
OMBRIX_LAYOUT(monitor_api::bus_transaction_data, begin_time, 40);
OMBRIX_LAYOUT(monitor_api::bus_transaction_data, end_time, 48);

static_assert(sizeof(monitor_api::module_communication_state) == 20, "module_communication_state size");
OMBRIX_LAYOUT(monitor_api::module_communication_state, source_id, 0);
OMBRIX_LAYOUT(monitor_api::module_communication_state, destination_id, 4);
OMBRIX_LAYOUT(monitor_api::module_communication_state, size, 8);
OMBRIX_LAYOUT(monitor_api::module_communication_state, type, 12);
OMBRIX_LAYOUT(monitor_api::module_communication_state, flags, 16);

static_assert(sizeof(ombrix_monitoring_engine::module_communication_internal_data_type) == 48,
              "module_communication_internal_data_type size");
OMBRIX_LAYOUT(ombrix_monitoring_engine::module_communication_internal_data_type, state, 0);
OMBRIX_LAYOUT(ombrix_monitoring_engine::module_communication_internal_data_type, start_time, 24);
OMBRIX_LAYOUT(ombrix_monitoring_engine::module_communication_internal_data_type, end_time, 32);
OMBRIX_LAYOUT(ombrix_monitoring_engine::module_communication_internal_data_type, completed, 40);

static_assert(sizeof(ombrix_monitoring_engine::sw_event_internal_data_type) == 40,
              "sw_event_internal_data_type size");
OMBRIX_LAYOUT(ombrix_monitoring_engine::sw_event_internal_data_type, processor, 0);
OMBRIX_LAYOUT(ombrix_monitoring_engine::sw_event_internal_data_type, core, 4);
OMBRIX_LAYOUT(ombrix_monitoring_engine::sw_event_internal_data_type, number, 8);
OMBRIX_LAYOUT(ombrix_monitoring_engine::sw_event_internal_data_type, type, 12);
OMBRIX_LAYOUT(ombrix_monitoring_engine::sw_event_internal_data_type, start_time, 16);
OMBRIX_LAYOUT(ombrix_monitoring_engine::sw_event_internal_data_type, end_time, 24);
OMBRIX_LAYOUT(ombrix_monitoring_engine::sw_event_internal_data_type, completed, 32);

static_assert(sizeof(monitor_api::sw_event_state) == 20, "sw_event_state size");

OMBRIX_LAYOUT(monitor_api::cache_event_data, time, 0);

static_assert(sizeof(monitor_api::memory_access_data) == 32, "memory access record size");
OMBRIX_LAYOUT(monitor_api::memory_access_data, time, 24);

static_assert(sizeof(monitor_api::component_name) == 16, "component_name size");
OMBRIX_LAYOUT(monitor_api::component_name, id, 0);
OMBRIX_LAYOUT(monitor_api::component_name, name, 8);

static_assert(sizeof(monitor_api::memory_size) == 8, "memory_size size");
OMBRIX_LAYOUT(monitor_api::memory_size, memory_id, 0);
OMBRIX_LAYOUT(monitor_api::memory_size, size, 4);

static_assert(sizeof(monitor_api::fifo_connectivity) == 20, "fifo_connectivity size");
OMBRIX_LAYOUT(monitor_api::fifo_connectivity, value1, 0);
OMBRIX_LAYOUT(monitor_api::fifo_connectivity, value2, 4);
OMBRIX_LAYOUT(monitor_api::fifo_connectivity, value3, 8);
OMBRIX_LAYOUT(monitor_api::fifo_connectivity, value4, 12);
OMBRIX_LAYOUT(monitor_api::fifo_connectivity, value5, 16);

#undef OMBRIX_LAYOUT
