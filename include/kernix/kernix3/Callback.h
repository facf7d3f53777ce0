// CCallback<R(Args...)>: a small copyable function object naming a plain
// function or a member function on an object.
//
// Layout: four 32-bit words on the target (function, object, kind, reserved).
// A GCC member-function pointer does not fit one word, so member targets are
// stored as a static thunk per (class, member) that casts the object word back.
//
// Kinds: 0 empty, 1 member, 2 plain function, 3..15 reserved member kinds,
// 16..0xFFFFFFFE tagged member (the kind is written as this thread's invoke
// tag before the call), 0xFFFFFFFF member that equals every tagged callback
// on the same target.
#pragma once

#include <cstdint>

#include "TlsSlot.h"

namespace Marlox {
namespace Kernix {

template <typename Signature>
class CCallback;

template <typename R, typename... Args>
class CCallback<R(Args...)> {
public:
    typedef R (*Function)(Args...);

    enum : std::uint32_t {
        kindEmpty = 0,
        kindMember = 1,
        kindFunction = 2,
        kindFirstTag = 16,
        kindAnyTag = 0xFFFFFFFFu
    };

    CCallback() : m_function(0), m_object(0), m_kind(kindEmpty), m_reserved(0) {}

    CCallback(Function function)
        : m_function(reinterpret_cast<std::uintptr_t>(function)),
          m_object(0),
          m_kind(function ? kindFunction : kindEmpty),
          m_reserved(0) {}

    // Binds member M of class C to an object. Kind 1 by default; a kind of 16
    // or more tags the call, kindAnyTag makes the wildcard.
    template <typename C, R (C::*M)(Args...)>
    static CCallback bind(C* object, std::uint32_t kind = kindMember) {
        CCallback callback;
        callback.m_function = reinterpret_cast<std::uintptr_t>(&memberThunk<C, M>);
        callback.m_object = reinterpret_cast<std::uintptr_t>(object);
        callback.m_kind = kind;
        return callback;
    }

    CCallback(const CCallback&) = default;

    CCallback& operator=(const CCallback& other) {
        if (this != &other) {
            m_function = other.m_function;
            m_object = other.m_object;
            m_kind = other.m_kind;
            m_reserved = other.m_reserved;
        }
        return *this;
    }

    bool isEmpty() const { return m_kind == kindEmpty; }
    std::uint32_t kind() const { return m_kind; }

    bool operator==(const CCallback& other) const {
        if (m_kind >= kindFirstTag && other.m_kind >= kindFirstTag) {
            bool sameTarget = m_function == other.m_function && m_object == other.m_object;
            if (m_kind == kindAnyTag || other.m_kind == kindAnyTag)
                return sameTarget;
            return m_kind == other.m_kind && sameTarget;
        }
        if (m_kind != other.m_kind)
            return false;
        if (m_kind == kindMember)
            return m_function == other.m_function && m_object == other.m_object;
        if (m_kind == kindFunction)
            return m_function == other.m_function;
        return true; // empty and reserved kinds
    }

    bool operator!=(const CCallback& other) const { return !(*this == other); }

    // An empty callback calls nothing and gives a value-initialised result.
    R operator()(Args... args) const {
        if (m_kind == kindEmpty)
            return R();
        if (m_kind == kindFunction)
            return reinterpret_cast<Function>(m_function)(args...);
        if (m_kind >= kindFirstTag && m_kind != kindAnyTag)
            setInvokeTag(m_kind);
        return reinterpret_cast<Thunk>(m_function)(reinterpret_cast<void*>(m_object), args...);
    }

private:
    typedef R (*Thunk)(void*, Args...);

    template <typename C, R (C::*M)(Args...)>
    static R memberThunk(void* object, Args... args) {
        return (static_cast<C*>(object)->*M)(args...);
    }

    std::uintptr_t m_function;
    std::uintptr_t m_object;
    std::uint32_t m_kind;
    std::uint32_t m_reserved;
};

} // namespace Kernix
} // namespace Marlox
