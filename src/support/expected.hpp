/*
 * Holds the outcome of a call as either a result or an error, one at a time. A function returns a
 * plain value for success or wraps its error with `unexpected`, and the implicit constructors turn
 * either into the declared return type. Callers test has_value() first, since the accessors state
 * that precondition only as an assertion.
 */
#pragma once
// A small expected-like result: C++20 has no std::expected, and failures
// cross module borders as values, never as exceptions.
#include <cassert>
#include <type_traits>
#include <utility>
#include <optional>
#include <variant>

namespace kestrune {

template <class E>
struct Unexpected {
    E error;
};

template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& e) {
    return {std::forward<E>(e)};
}

// Index 0 is the value and index 1 the error. Access goes by index, not by type, so T and E may be
// the same type.
template <class T, class E>
class [[nodiscard]] Expected {
public:
    Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    // Leaves copies and moves of Expected, and a plain T, to their own constructors.
    template <class U>
        requires std::is_constructible_v<T, U&&> && (!std::is_same_v<std::decay_t<U>, Expected>) &&
                 (!std::is_same_v<std::decay_t<U>, T>)
    Expected(U&& value) : v_(std::in_place_index<0>, T(std::forward<U>(value))) {}
    // The error is converted, so `unexpected("x")`, which holds a const char*, can fill an E of
    // std::string.
    template <class G>
    Expected(Unexpected<G> e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}

    bool has_value() const noexcept { return v_.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    T& value() & { assert(has_value()); return std::get<0>(v_); }
    const T& value() const& { assert(has_value()); return std::get<0>(v_); }
    T&& value() && { assert(has_value()); return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    E& error() & { assert(!has_value()); return std::get<1>(v_); }
    const E& error() const& { assert(!has_value()); return std::get<1>(v_); }
    E&& error() && { assert(!has_value()); return std::get<1>(std::move(v_)); }

    template <class U>
    T value_or(U&& fallback) const& {
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

private:
    std::variant<T, E> v_;
};

// With no value to store, an empty optional means success, so a default-constructed result is a
// success.
template <class E>
class [[nodiscard]] Expected<void, E> {
public:
    Expected() = default;
    template <class G>
    Expected(Unexpected<G> e) : error_(std::in_place, E(std::move(e.error))) {}

    bool has_value() const noexcept { return !error_.has_value(); }
    explicit operator bool() const noexcept { return has_value(); }
    void value() const { assert(has_value()); }

    E& error() & { assert(!has_value()); return *error_; }
    const E& error() const& { assert(!has_value()); return *error_; }
    E&& error() && { assert(!has_value()); return std::move(*error_); }

private:
    std::optional<E> error_;
};

}  // namespace kestrune
