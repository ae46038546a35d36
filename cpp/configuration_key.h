#pragma once

#include <string>

// The configuration key of a behaviour object: its constructor name with the first "_services" removed,
// which is the name of its structural module.
std::string configuration_key(std::string services_name);
