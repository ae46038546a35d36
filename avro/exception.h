#pragma once

#include <stdexcept>
#include <string>

namespace avro {

// The one error type of the layer. Every failure inside the layer surfaces as this type, so callers that
// catch std::runtime_error (the configuration loader does) see all of them.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace avro
