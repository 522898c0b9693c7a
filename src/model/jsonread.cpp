/*
 * Turns JSON bytes into a document and reads typed values out of it, refusing whatever does not
 * match. parse comes first; the readers then take a value plus the Path that locates it, and the
 * required and optional shorthands chain a member lookup with a type check. Failures found here
 * end in fail, which throws DecodingError, so a reader that returns has a usable value. dump goes
 * the other way, from a document to bytes.
 */
#include "model/jsonread.h"

#include <cmath>
#include <limits>

namespace talvora::jsonread {

// Recurses to the root first, so the pieces come out from the outside in: element 0, member
// "secrets", element 1 gives "[0].secrets[1]". The dot is skipped while the text is empty, and the
// root itself yields an empty text.
QString Path::text() const
{
    QString out;
    if (parent)
        out = parent->text();
    if (!key.empty()) {
        if (!out.isEmpty())
            out += QLatin1Char('.');
        out += QString::fromUtf8(key.data(), qsizetype(key.size()));
    } else if (index >= 0) {
        out += QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
    }
    return out;
}

static QString quoted(const Path &path)
{
    const QString where = path.text();
    return QStringLiteral("«%1»").arg(where.isEmpty() ? QStringLiteral("documento") : where);
}

void fail(const QString &detail)
{
    throw DecodingError(QStringLiteral("Los datos no tienen el formato esperado: %1.").arg(detail));
}

void failMissing(const Path &path)
{
    fail(QStringLiteral("falta %1").arg(quoted(path)));
}

void failType(const Path &path, const char *expected)
{
    // The two-argument arg fills both places in one pass, so a member name that contains "%2" is
    // not expanded.
    fail(QStringLiteral("%1 debe ser %2").arg(quoted(path), QString::fromUtf8(expected)));
}

void failValue(const Path &path)
{
    fail(QStringLiteral("%1 no tiene un valor admitido").arg(quoted(path)));
}

void failSyntax(qint64 position)
{
    fail(QStringLiteral("JSON no válido en la posición %1").arg(position));
}

nlohmann::json parse(const QByteArray &bytes)
{
    // The library takes a NUL byte for the end of the input and would read
    // "[]\0anything" as a whole document.
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        failSyntax(nul);
    // parse_error derives from the library's exception, so its handler must stay first, or syntax
    // errors would be reported as numbers out of range.
    try {
        return nlohmann::json::parse(bytes.cbegin(), bytes.cend());
    } catch (const nlohmann::json::parse_error &e) {
        failSyntax(e.byte);
    } catch (const nlohmann::json::exception &) {
        // A number beyond a double's range; the library's own text is English.
        fail(QStringLiteral("JSON no válido: un número está fuera de rango"));
    }
}

// path.key is the name looked up, so the path must end in a member. The result points into
// `object`, which has to outlive it.
const nlohmann::json &required(const nlohmann::json &object, const Path &path)
{
    const auto it = object.find(path.key);
    if (it == object.end() || it->is_null())
        failMissing(path);
    return *it;
}

const nlohmann::json *optional(const nlohmann::json &object, const Path &path)
{
    const auto it = object.find(path.key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

const nlohmann::json &object(const nlohmann::json &value, const Path &path)
{
    if (!value.is_object())
        failType(path, "un objeto");
    return value;
}

const nlohmann::json &array(const nlohmann::json &value, const Path &path)
{
    if (!value.is_array())
        failType(path, "una lista");
    return value;
}

QString string(const nlohmann::json &value, const Path &path)
{
    if (!value.is_string())
        failType(path, "texto");
    return toQString(value.get_ref<const std::string &>());
}

bool boolean(const nlohmann::json &value, const Path &path)
{
    if (!value.is_boolean())
        failType(path, "verdadero o falso");
    return value.get<bool>();
}

qint64 integer(const nlohmann::json &value, const Path &path)
{
    if (value.is_number_unsigned()) {
        // The library holds non-negative literals as unsigned. Without this check
        // 9223372036854775808 would wrap to a negative number.
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            failType(path, integerTypeName);
        return qint64(u);
    }
    // Only negative integers pass here; a float is refused even when whole, such as 1.0.
    if (!value.is_number_integer())
        failType(path, integerTypeName);
    return value.get<std::int64_t>();
}

double number(const nlohmann::json &value, const Path &path)
{
    if (!value.is_number())
        failType(path, "un número");
    return value.get<double>();
}

QString requiredString(const nlohmann::json &object, const Path &path)
{
    return string(required(object, path), path);
}

bool requiredBool(const nlohmann::json &object, const Path &path)
{
    return boolean(required(object, path), path);
}

qint64 requiredInteger(const nlohmann::json &object, const Path &path)
{
    return integer(required(object, path), path);
}

// Only a missing or null member gives nullopt; one of another type still throws.
std::optional<QString> optionalString(const nlohmann::json &object, const Path &path)
{
    if (const auto *value = optional(object, path))
        return string(*value, path);
    return std::nullopt;
}

std::optional<bool> optionalBool(const nlohmann::json &object, const Path &path)
{
    if (const auto *value = optional(object, path))
        return boolean(*value, path);
    return std::nullopt;
}

QByteArray dump(const nlohmann::ordered_json &document)
{
    const std::string text = document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace talvora::jsonread
