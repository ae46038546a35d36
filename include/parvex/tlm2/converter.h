#pragma once

namespace parvex {

// Translation between a wire record and the binding record the tag callbacks see.
template <typename PARVEX_T, typename BINDING_T>
class converter {
public:
    using parvex_type = PARVEX_T;
    using binding_type = BINDING_T;

    virtual ~converter() = default;
    virtual void to_parvex(const BINDING_T& binding, PARVEX_T& record) = 0;
    virtual void to_binding(const PARVEX_T& record, BINDING_T& binding) = 0;
    // Releases what to_binding allocated.
    virtual void invalidate_binding(BINDING_T& binding) = 0;
};

}  // namespace parvex
