// SPDX-License-Identifier: Apache-2.0
// VQCmnRef<T>: one reference on a reference-counted object, given back when
// the holder ends.
//
// T is VQCmnObject or a class derived from it (any class with addRef and
// release will do). A holder made with VQCmnAdopt takes over a reference the
// caller already has: what a lookup (findKey, findLeaf, getParentBranch,
// getTraceHandler, pop) hands out, or a new object's first one. A holder made
// with VQCmnRetain adds a reference of its own, for a pointer the caller does
// not own (getNext, getHead). There is deliberately no constructor from a bare
// pointer, so that every line says which of the two it means. A copy adds a
// reference, a move hands it on, destruction and reset release it, detach
// gives it to the caller, as<U>() casts (dynamic_cast) to another class of
// the object. Holders compare by the address they hold.
//
// The count itself is atomic, so holders on different threads may share one
// object; one holder is used by one thread at a time, like any value.
#ifndef VQCMN_REF_H
#define VQCMN_REF_H

#include <vqcmn/object.h>

#include <compare>
#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

// The two ways of making a holder from a pointer.
struct VQCmnAdoptTag {
    explicit constexpr VQCmnAdoptTag() = default;
};
struct VQCmnRetainTag {
    explicit constexpr VQCmnRetainTag() = default;
};
inline constexpr VQCmnAdoptTag VQCmnAdopt{};
inline constexpr VQCmnRetainTag VQCmnRetain{};

template <class T> class VQCmnRef {
public:
    using element_type = T;

    constexpr VQCmnRef() noexcept = default;
    constexpr VQCmnRef(std::nullptr_t) noexcept {}
    // Takes over the caller's reference on object (null allowed).
    VQCmnRef(T *object, VQCmnAdoptTag) noexcept : object_(object) {}
    // Adds a reference of its own on object (null allowed).
    VQCmnRef(T *object, VQCmnRetainTag) noexcept : object_(object) { retain(object_); }

    VQCmnRef(const VQCmnRef &other) noexcept : object_(other.object_) { retain(object_); }
    VQCmnRef(VQCmnRef &&other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    template <class U>
    requires std::is_convertible_v<U *, T *> VQCmnRef(const VQCmnRef<U> &other)
    noexcept : object_(other.get()) { retain(object_); }
    template <class U>
    requires std::is_convertible_v<U *, T *> VQCmnRef(VQCmnRef<U> &&other)
    noexcept : object_(other.detach()) {}

    ~VQCmnRef() { release(object_); }

    // The new reference is taken before the old one goes: the old object may
    // hold the last other reference on the new one.
    VQCmnRef &operator=(const VQCmnRef &other) noexcept {
        VQCmnRef(other).swap(*this);
        return *this;
    }
    VQCmnRef &operator=(VQCmnRef &&other) noexcept {
        VQCmnRef(std::move(other)).swap(*this);
        return *this;
    }
    template <class U>
    requires std::is_convertible_v<U *, T *> VQCmnRef &
    operator=(const VQCmnRef<U> &other) noexcept {
        VQCmnRef(other).swap(*this);
        return *this;
    }
    template <class U>
    requires std::is_convertible_v<U *, T *> VQCmnRef &operator=(VQCmnRef<U> &&other) noexcept {
        VQCmnRef(std::move(other)).swap(*this);
        return *this;
    }
    VQCmnRef &operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }

    // Releases the reference held; the holder is empty.
    void reset() noexcept { VQCmnRef().swap(*this); }
    void reset(T *object, VQCmnAdoptTag) noexcept { VQCmnRef(object, VQCmnAdopt).swap(*this); }
    void reset(T *object, VQCmnRetainTag) noexcept { VQCmnRef(object, VQCmnRetain).swap(*this); }

    // The object, without a reference for the caller.
    T *get() const noexcept { return object_; }
    // The object with the holder's reference, which the caller now owns; the
    // holder is empty.
    [[nodiscard]] T *detach() noexcept { return std::exchange(object_, nullptr); }

    T *operator->() const noexcept { return object_; }
    T &operator*() const noexcept { return *object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

    void swap(VQCmnRef &other) noexcept { std::swap(object_, other.object_); }
    friend void swap(VQCmnRef &left, VQCmnRef &right) noexcept { left.swap(right); }

    template <class U>
    friend bool operator==(const VQCmnRef &left, const VQCmnRef<U> &right) noexcept {
        return left.get() == right.get();
    }
    template <class U>
    friend std::strong_ordering operator<=>(const VQCmnRef &left,
                                            const VQCmnRef<U> &right) noexcept {
        return std::compare_three_way()(left.get(), right.get());
    }
    friend bool operator==(const VQCmnRef &left, const T *right) noexcept {
        return left.get() == right;
    }
    friend std::strong_ordering operator<=>(const VQCmnRef &left, const T *right) noexcept {
        return std::compare_three_way()(static_cast<const T *>(left.get()), right);
    }
    friend bool operator==(const VQCmnRef &left, std::nullptr_t) noexcept {
        return left.get() == nullptr;
    }

    // The object as a U, found by dynamic_cast, in a holder of its own;
    // empty when the object is not a U (or the holder is empty). From an
    // lvalue the new holder adds a reference and this one keeps its own;
    // from an rvalue the reference is handed on, or released when the cast
    // fails: VQCmnRef<Tag> tag = std::move(found).as<Tag>().
    template <class U> VQCmnRef<U> as() const &noexcept {
        return VQCmnRef<U>(dynamic_cast<U *>(object_), VQCmnRetain);
    }
    template <class U> VQCmnRef<U> as() &&noexcept {
        U *cast = dynamic_cast<U *>(object_);
        if (!cast) {
            reset();
            return VQCmnRef<U>();
        }
        object_ = nullptr;
        return VQCmnRef<U>(cast, VQCmnAdopt);
    }

private:
    static void retain(T *object) noexcept {
        if (object) {
            object->addRef();
        }
    }
    static void release(T *object) noexcept {
        if (object) {
            object->release();
        }
    }

    T *object_ = nullptr;
};

// Class template argument deduction from the tagged constructors:
// VQCmnRef leaf(root->findLeaf(path, 1), VQCmnAdopt) holds a VQCmnElement.
template <class T> VQCmnRef(T *, VQCmnAdoptTag) -> VQCmnRef<T>;
template <class T> VQCmnRef(T *, VQCmnRetainTag) -> VQCmnRef<T>;

// Holders go into unordered containers by the address they hold.
namespace std {
template <class T> struct hash<VQCmnRef<T>> {
    size_t operator()(const VQCmnRef<T> &ref) const noexcept { return hash<T *>()(ref.get()); }
};
} // namespace std

#endif // VQCMN_REF_H
