/*
 * Recording monitoring plug-in: exports the sixteen entry points of the monitoring plug-in boundary and
 * appends one line per call to a log, so that a run's monitored events can be read or checked afterwards.
 *
 * Argument (blank-separated, each optional):
 *   log=<path>    file the lines are appended to (default: standard output); the path holds no blank
 *   mask=<hex>    event manager table slots to fill, bit i for slot i (default ff: all eight)
 *   nullctx=<0|1> 1: exec_create_context returns a null context (default 0)
 *
 * Line format: the entry point's name, then blank-separated key=value fields. Category calls carry
 * slot=<i>, the table slot whose handle came back (-1 for a handle this plug-in never gave out), then the
 * record decoded with this file's own definitions of the boundary records, written independently of the
 * simulator's so that a layout fault on either side shows.
 *
 * Built in variants that leave entry points out (OMIT_<entry point> for each one left out), to exercise a
 * simulator facing an incomplete plug-in.
 */

#include <inttypes.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))
#define MAYBE_UNUSED __attribute__((unused))

/* ---- boundary records ---- */

struct fifo_state {
    uint32_t fifo_id;
    uint32_t used;
    uint64_t duration;
    uint64_t start_time;
    uint32_t access;
    uint64_t time;
};
_Static_assert(sizeof(struct fifo_state) == 40, "fifo_state");
_Static_assert(offsetof(struct fifo_state, duration) == 8, "fifo_state.duration");
_Static_assert(offsetof(struct fifo_state, start_time) == 16, "fifo_state.start_time");
_Static_assert(offsetof(struct fifo_state, access) == 24, "fifo_state.access");
_Static_assert(offsetof(struct fifo_state, time) == 32, "fifo_state.time");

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
_Static_assert(sizeof(struct bus_transaction_data) == 56, "bus_transaction_data");
_Static_assert(offsetof(struct bus_transaction_data, address) == 16, "bus_transaction_data.address");
_Static_assert(offsetof(struct bus_transaction_data, type) == 20, "bus_transaction_data.type");
_Static_assert(offsetof(struct bus_transaction_data, reserved) == 24, "bus_transaction_data.reserved");
_Static_assert(offsetof(struct bus_transaction_data, request_time) == 32,
               "bus_transaction_data.request_time");
_Static_assert(offsetof(struct bus_transaction_data, begin_time) == 40, "bus_transaction_data.begin_time");
_Static_assert(offsetof(struct bus_transaction_data, end_time) == 48, "bus_transaction_data.end_time");

struct module_communication_data {
    uint32_t source_id;
    uint32_t destination_id;
    uint32_t size;
    uint32_t type;
    uint8_t flags;
    uint64_t start_time;
    uint64_t end_time;
    uint8_t completed;
};
_Static_assert(sizeof(struct module_communication_data) == 48, "module_communication_data");
_Static_assert(offsetof(struct module_communication_data, flags) == 16, "module_communication_data.flags");
_Static_assert(offsetof(struct module_communication_data, start_time) == 24,
               "module_communication_data.start");
_Static_assert(offsetof(struct module_communication_data, end_time) == 32, "module_communication_data.end");
_Static_assert(offsetof(struct module_communication_data, completed) == 40, "module_communication_data.done");

struct sw_event_data {
    uint32_t processor;
    uint32_t core;
    uint32_t number;
    uint32_t type;
    uint64_t start_time;
    uint64_t end_time;
    uint8_t completed;
};
_Static_assert(sizeof(struct sw_event_data) == 40, "sw_event_data");
_Static_assert(offsetof(struct sw_event_data, start_time) == 16, "sw_event_data.start_time");
_Static_assert(offsetof(struct sw_event_data, end_time) == 24, "sw_event_data.end_time");
_Static_assert(offsetof(struct sw_event_data, completed) == 32, "sw_event_data.completed");

/* Only the leading time is common knowledge; the simulator's further fields are not decoded here. */
struct cache_event_data {
    uint64_t time;
};

/* Bytes 0 to 23 belong to the reporting component; the time is at 24. */
struct memory_access_data {
    uint8_t component_part[24];
    uint64_t time;
};
_Static_assert(sizeof(struct memory_access_data) == 32, "memory_access_data");
_Static_assert(offsetof(struct memory_access_data, time) == 24, "memory_access_data.time");

struct component_name {
    uint32_t id;
    const char* name;
};
_Static_assert(sizeof(struct component_name) == 16, "component_name");
_Static_assert(offsetof(struct component_name, name) == 8, "component_name.name");

struct memory_size {
    uint32_t memory_id;
    uint32_t size;
};
_Static_assert(sizeof(struct memory_size) == 8, "memory_size");

struct fifo_connectivity {
    uint32_t values[5];
};
_Static_assert(sizeof(struct fifo_connectivity) == 20, "fifo_connectivity");

/* ---- state ---- */

#define SLOT_COUNT 8

/* One distinct handle per table slot, so that each call can tell which slot's handle came back. */
MAYBE_UNUSED static char slot_handles[SLOT_COUNT];
MAYBE_UNUSED static FILE* log_stream;
MAYBE_UNUSED static int log_is_file;
MAYBE_UNUSED static char context_object;
MAYBE_UNUSED static void* context;
/* The argument pointer as given: the simulator keeps the text alive for the plug-in's whole life, and
 * exec_destroy_context logs it again to show that. */
MAYBE_UNUSED static const char* kept_argument;

MAYBE_UNUSED static void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

MAYBE_UNUSED static void log_line(const char* format, ...) {
    FILE* out = log_stream != NULL ? log_stream : stdout;
    va_list args;
    va_start(args, format);
    vfprintf(out, format, args);
    va_end(args);
    fputc('\n', out);
    /* Every line reaches the file at once: a run that ends abruptly keeps what it recorded. */
    fflush(out);
}

MAYBE_UNUSED static int slot_of(const void* handle) {
    for (int i = 0; i < SLOT_COUNT; ++i) {
        if (handle == &slot_handles[i]) return i;
    }
    return -1;
}

MAYBE_UNUSED static const char* context_check(const void* given) {
    return given != NULL && given == context ? "ok" : "bad";
}

MAYBE_UNUSED static void close_log(void) {
    if (log_is_file && log_stream != NULL) fclose(log_stream);
    log_stream = NULL;
    log_is_file = 0;
}

/* Value of `key=` in the blank-separated argument, copied into out (at most size - 1 bytes). */
MAYBE_UNUSED static int argument_value(const char* argument, const char* key, char* out, size_t size) {
    const size_t key_length = strlen(key);
    const char* p = argument;
    while (p != NULL && *p != '\0') {
        while (*p == ' ') ++p;
        const char* end = strchr(p, ' ');
        const size_t length = end != NULL ? (size_t)(end - p) : strlen(p);
        if (length > key_length && strncmp(p, key, key_length) == 0 && p[key_length] == '=') {
            size_t n = length - key_length - 1;
            if (n >= size) n = size - 1;
            memcpy(out, p + key_length + 1, n);
            out[n] = '\0';
            return 1;
        }
        p = end;
    }
    return 0;
}

MAYBE_UNUSED static unsigned slot_mask = 0xFF;

__attribute__((destructor)) MAYBE_UNUSED static void unload(void) { close_log(); }

/* ---- context entry points ---- */

#ifndef OMIT_exec_create_context
EXPORT void* exec_create_context(const char* argument) {
    char value[4096];
    close_log();
    if (argument != NULL && argument_value(argument, "log", value, sizeof value)) {
        log_stream = fopen(value, "a");
        log_is_file = log_stream != NULL;
    }
    slot_mask = 0xFF;
    if (argument != NULL && argument_value(argument, "mask", value, sizeof value)) {
        slot_mask = (unsigned)strtoul(value, NULL, 16);
    }
    int null_context = 0;
    if (argument != NULL && argument_value(argument, "nullctx", value, sizeof value)) {
        null_context = strcmp(value, "1") == 0;
    }
    context = null_context ? NULL : &context_object;
    kept_argument = argument;
    log_line("exec_create_context argument=\"%s\" context=%s", argument != NULL ? argument : "",
             context != NULL ? "set" : "null");
    return context;
}
#endif

#ifndef OMIT_exec_start
EXPORT void exec_start(void* given) { log_line("exec_start context=%s", context_check(given)); }
#endif

#ifndef OMIT_exec_get_event_managers
EXPORT void exec_get_event_managers(void* given, void** table) {
    int zeroed = 1;
    for (int i = 0; i < SLOT_COUNT; ++i) {
        if (table[i] != NULL) zeroed = 0;
    }
    for (int i = 0; i < SLOT_COUNT; ++i) {
        if (slot_mask & (1u << i)) table[i] = &slot_handles[i];
    }
    log_line("exec_get_event_managers context=%s zeroed=%d mask=%x", context_check(given), zeroed, slot_mask);
}
#endif

#ifndef OMIT_exec_end
EXPORT void exec_end(void* given) { log_line("exec_end context=%s", context_check(given)); }
#endif

#ifndef OMIT_exec_destroy_context
EXPORT void exec_destroy_context(void* given) {
    log_line("exec_destroy_context context=%s argument=\"%s\"", context_check(given),
             kept_argument != NULL ? kept_argument : "");
    close_log();
}
#endif

/* ---- category entry points ---- */

MAYBE_UNUSED static void log_fifo(const char* name, const void* handle, const struct fifo_state* s) {
    log_line("%s slot=%d rec=%p fifo_id=%" PRIu32 " used=%" PRIu32 " duration=%" PRIu64 " start_time=%" PRIu64
             " access=%" PRIu32 " time=%" PRIu64,
             name, slot_of(handle), (const void*)s, s->fifo_id, s->used, s->duration, s->start_time,
             s->access, s->time);
}

#ifndef OMIT_exec_fifo_put_event
EXPORT void exec_fifo_put_event(void* handle, const struct fifo_state* state) {
    log_fifo("exec_fifo_put_event", handle, state);
}
#endif

#ifndef OMIT_exec_fifo_get_event
EXPORT void exec_fifo_get_event(void* handle, const struct fifo_state* state) {
    log_fifo("exec_fifo_get_event", handle, state);
}
#endif

#ifndef OMIT_exec_end_of_simulation
EXPORT void exec_end_of_simulation(void* handle, uint64_t end_time) {
    log_line("exec_end_of_simulation slot=%d time=%" PRIu64, slot_of(handle), end_time);
}
#endif

#ifndef OMIT_exec_bus_transaction
EXPORT void exec_bus_transaction(void* handle, const struct bus_transaction_data* d) {
    log_line("exec_bus_transaction slot=%d rec=%p interconnect_id=%" PRIu32 " source_id=%" PRIu32
             " target_id=%" PRIu32 " length=%" PRIu32 " address=0x%" PRIX32 " type=%" PRIu32
             " reserved=%u"
             " request_time=%" PRIu64 " begin_time=%" PRIu64 " end_time=%" PRIu64,
             slot_of(handle), (const void*)d, d->interconnect_id, d->source_id, d->target_id, d->length,
             d->address, d->type, (unsigned)d->reserved, d->request_time, d->begin_time, d->end_time);
}
#endif

#ifndef OMIT_exec_memory_access
EXPORT void exec_memory_access(void* handle, const struct memory_access_data* d) {
    log_line("exec_memory_access slot=%d rec=%p time=%" PRIu64, slot_of(handle), (const void*)d, d->time);
}
#endif

#ifndef OMIT_exec_end_communication
EXPORT void exec_end_communication(void* handle, const struct module_communication_data* d) {
    log_line("exec_end_communication slot=%d rec=%p source_id=%" PRIu32 " destination_id=%" PRIu32
             " size=%" PRIu32 " type=%" PRIu32 " flags=0x%02X start_time=%" PRIu64 " end_time=%" PRIu64
             " completed=%u",
             slot_of(handle), (const void*)d, d->source_id, d->destination_id, d->size, d->type,
             (unsigned)d->flags, d->start_time, d->end_time, (unsigned)d->completed);
}
#endif

#ifndef OMIT_exec_sw_event
EXPORT void exec_sw_event(void* handle, const struct sw_event_data* d) {
    log_line("exec_sw_event slot=%d rec=%p processor=%" PRIu32 " core=%" PRIu32 " number=%" PRIu32
             " type=%" PRIu32 " start_time=%" PRIu64 " end_time=%" PRIu64 " completed=%u",
             slot_of(handle), (const void*)d, d->processor, d->core, d->number, d->type, d->start_time,
             d->end_time, (unsigned)d->completed);
}
#endif

#ifndef OMIT_exec_cache_event
EXPORT void exec_cache_event(void* handle, const struct cache_event_data* d) {
    log_line("exec_cache_event slot=%d rec=%p time=%" PRIu64, slot_of(handle), (const void*)d, d->time);
}
#endif

#ifndef OMIT_exec_add_component_name
EXPORT void exec_add_component_name(void* handle, const struct component_name* c) {
    log_line("exec_add_component_name slot=%d id=%" PRIu32 " name=\"%s\"", slot_of(handle), c->id,
             c->name != NULL ? c->name : "");
}
#endif

#ifndef OMIT_exec_add_memory_size
EXPORT void exec_add_memory_size(void* handle, const struct memory_size* m) {
    log_line("exec_add_memory_size slot=%d memory_id=%" PRIu32 " size=%" PRIu32, slot_of(handle),
             m->memory_id, m->size);
}
#endif

#ifndef OMIT_exec_add_fifo_connectivity
EXPORT void exec_add_fifo_connectivity(void* handle, const struct fifo_connectivity* f) {
    log_line("exec_add_fifo_connectivity slot=%d values=%" PRIu32 ",%" PRIu32 ",%" PRIu32 ",%" PRIu32
             ",%" PRIu32,
             slot_of(handle), f->values[0], f->values[1], f->values[2], f->values[3], f->values[4]);
}
#endif
