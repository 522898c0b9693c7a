#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace talvora {

// Base of every error the application shows. The description is the Spanish,
// user-facing text; what() carries the same text as UTF-8.
class Error : public std::exception
{
public:
    explicit Error(QString description) : m_description(std::move(description)), m_what(m_description.toUtf8()) { }

    [[nodiscard]] const QString &errorDescription() const noexcept { return m_description; }
    [[nodiscard]] const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_description;
    QByteArray m_what;
};

// Bytes that did not decode as the expected record (stored JSON, server answers).
class DecodingError : public Error
{
public:
    using Error::Error;
};

// The text a screen shows for any caught exception. Errors outside this
// hierarchy (the sealed box, the standard library) carry their text in what().
[[nodiscard]] inline QString describeError(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Error *>(&error))
        return own->errorDescription();
    return QString::fromUtf8(error.what());
}

[[nodiscard]] inline QString describeError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return describeError(e);
    } catch (...) {
        return QStringLiteral("Error desconocido.");
    }
}

} // namespace talvora
