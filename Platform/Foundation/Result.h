#pragma once

#include <QString>

#include <utility>
#include <variant>

// The outcome of reading something that comes from outside (a file, the
// pasteboard, a service reply): either a value or an error message that a
// person can act on. Inside the model we trust the types; at the boundary
// every reader returns one of these.
template <class T>
class Result
{
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}

    static Result failure(QString message)
    {
        Result result;
        result.m_state.template emplace<1>(std::move(message));
        return result;
    }

    bool isOk() const { return m_state.index() == 0; }
    explicit operator bool() const { return isOk(); }

    const T& value() const& { return std::get<0>(m_state); }
    T& value() & { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }

    T valueOr(T fallback) const { return isOk() ? value() : std::move(fallback); }

    // Empty when the result holds a value.
    QString error() const { return isOk() ? QString() : std::get<1>(m_state); }

private:
    Result() : m_state(std::in_place_index<1>) {}
    std::variant<T, QString> m_state;
};

// For operations that produce nothing but can fail.
struct Done {};
using Status = Result<Done>;
inline Status success() { return Done{}; }
