#pragma once

// Strict, typed reads from a parsed nlohmann document. Every failure throws
// DecodingError with the location of the offending value, e.g.
// "Los datos no tienen el formato esperado: falta «[0].secrets[1].value»."

#include "model/error.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace talvora::jsonread {

// Location of a value in a document. Nodes live on the caller's stack and are
// only turned into text when an error is reported.
struct Path
{
    const Path *parent = nullptr;
    std::string_view key; // member name, or empty for an array element
    qsizetype index = -1; // element index when key is empty

    [[nodiscard]] Path member(std::string_view name) const { return Path{this, name, -1}; }
    [[nodiscard]] Path element(qsizetype i) const { return Path{this, {}, i}; }
    [[nodiscard]] QString text() const;
};

// The document root.
inline constexpr Path root{};

// Throws DecodingError "Los datos no tienen el formato esperado: <detail>."
[[noreturn]] void fail(const QString &detail);
[[noreturn]] void failMissing(const Path &path);
[[noreturn]] void failType(const Path &path, const char *expected);
[[noreturn]] void failValue(const Path &path);
// A syntax error at byte `position` of the document.
[[noreturn]] void failSyntax(qint64 position);
// What failType names a non-integral or out-of-range number as.
inline constexpr const char *integerTypeName = "un número entero";

// Parses a whole document; a syntax error becomes DecodingError.
[[nodiscard]] nlohmann::json parse(const QByteArray &bytes);

[[nodiscard]] inline QString toQString(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The member of an object; missing or null throws.
const nlohmann::json &required(const nlohmann::json &object, const Path &path);
// The member of an object, or nullptr when it is missing or null.
const nlohmann::json *optional(const nlohmann::json &object, const Path &path);

const nlohmann::json &object(const nlohmann::json &value, const Path &path);
const nlohmann::json &array(const nlohmann::json &value, const Path &path);
[[nodiscard]] QString string(const nlohmann::json &value, const Path &path);
[[nodiscard]] bool boolean(const nlohmann::json &value, const Path &path);
[[nodiscard]] qint64 integer(const nlohmann::json &value, const Path &path);
[[nodiscard]] double number(const nlohmann::json &value, const Path &path);

// Shorthands: member `key` of `object`, typed.
[[nodiscard]] QString requiredString(const nlohmann::json &object, const Path &path);
[[nodiscard]] bool requiredBool(const nlohmann::json &object, const Path &path);
[[nodiscard]] qint64 requiredInteger(const nlohmann::json &object, const Path &path);
[[nodiscard]] std::optional<QString> optionalString(const nlohmann::json &object, const Path &path);
[[nodiscard]] std::optional<bool> optionalBool(const nlohmann::json &object, const Path &path);

// Writes a document compactly; invalid UTF-8 never throws (it cannot come
// from a QString, but the writer must not be the one to crash on it).
[[nodiscard]] QByteArray dump(const nlohmann::ordered_json &document);

[[nodiscard]] inline std::string toStd(const QString &s)
{
    const QByteArray utf8 = s.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

} // namespace talvora::jsonread
