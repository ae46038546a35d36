#pragma once

#include <functional>
#include <string>

#include "avro/exception.h"

namespace avro_test {

// Runs `body` and returns the text of the avro::Exception it throws ("" when it throws nothing). Any other
// exception type escapes and fails the test.
inline std::string error_of(const std::function<void()>& body) {
    try {
        body();
    } catch (const avro::Exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace avro_test
