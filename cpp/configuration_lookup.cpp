/*
 * Looks keys up without inserting them, and turns a missing record into an error report followed
 * by a stop request.
 */
#include "cpp/configuration_lookup.h"

#include "cpp/OmbrixDisplayImpl.h"
#include "cpp/stop_at_start.h"

bool has_configuration(const configuration_map& map, const std::string& key) {
    return map.find(key) != map.end();
}

void stop_for_missing_configuration(const char* source, int line, const char* component, const char* text) {
    // Printed through "%s", so percent signs in the text stay literal.
    OmbrixPrintError(source, line, component, "%s", text);
    request_stop_at_start();
}
