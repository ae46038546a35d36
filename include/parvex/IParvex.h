#pragma once

#include <boost/function.hpp>

namespace parvex {

// The transport manager as the rest of the system sees it.
template <typename BINDING_T>
class IParvex {
public:
    using callback_type = boost::function<void(BINDING_T&)>;

    virtual ~IParvex() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    // One simulator-initiated exchange: the binding's payload goes out as a request, the answer comes back
    // into it.
    virtual void initiate_request(BINDING_T& argument) = 0;
    virtual void register_tag_cb(callback_type callback, unsigned tag) = 0;
    // Serves at most one peer request; true while the transport runs.
    virtual bool response_to_request(BINDING_T& argument) = 0;
};

}  // namespace parvex
