#pragma once

// Result of a data or I/O operation: either a value or an Error that carries
// a message for the user (file name and the system's reason included).

#include <QString>

#include <optional>
#include <utility>

struct Error {
    enum class Kind {
        NotFound, // the file or key does not exist
        Io,       // the system refused to open, read, write or rename
        Invalid,  // the content or the input cannot be used
    };
    Kind kind = Kind::Io;
    QString message;
};

template <class T> class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Error error) : m_error(std::move(error)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return *m_value; }
    T& value() & { return *m_value; }
    T&& value() && { return std::move(*m_value); }
    const Error& error() const { return *m_error; }

private:
    std::optional<T> m_value;
    std::optional<Error> m_error;
};

template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)) {}

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *m_error; }

private:
    std::optional<Error> m_error;
};

using Status = Result<void>;

// The text for an errno value: the usual reasons of a failed save (disk
// full, quota, file too large, read-only, no access, I/O error) in Japanese,
// others as the system words them in the user's language.
QString systemReason(int errnum);
