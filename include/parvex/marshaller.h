/*
 * Interface for writing a T to a stream and reading one back into an existing object.
 */
#pragma once

#include <istream>
#include <ostream>

namespace parvex {

template <typename T>
class marshaller {
public:
    virtual ~marshaller() = default;
    virtual void marshal(const T& t, std::ostream& out) = 0;
    virtual void unmarshal(T& t, std::istream& in) = 0;
};

}  // namespace parvex
