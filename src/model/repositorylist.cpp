// A page of the repository listing: up to a hundred full API objects (about
// 540 kB) of which five keys are used. Measured on this page, nlohmann's own
// lexer alone (even with a streaming handler) costs about twice as much as
// Qt's JSON reader, which builds a compact container in one pass; so this hot
// path reads with Qt and applies exactly the rules of repositoryFromJson
// (same keys, same types, same error texts). bench/model compares both.

#include "model/jsonread.h"
#include "model/records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace talvora {

namespace {

using jsonread::Path;

// Present and not null, or throws "falta".
QJsonValue required(const QJsonObject &object, const Path &path)
{
    const QJsonValue value = object.value(QLatin1StringView(path.key.data(), qsizetype(path.key.size())));
    if (value.isUndefined() || value.isNull())
        jsonread::failMissing(path);
    return value;
}

// Absent when missing or null.
std::optional<QJsonValue> optional(const QJsonObject &object, const Path &path)
{
    const QJsonValue value = object.value(QLatin1StringView(path.key.data(), qsizetype(path.key.size())));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

QString text(const QJsonValue &value, const Path &path)
{
    if (!value.isString())
        jsonread::failType(path, "texto");
    return value.toString();
}

bool boolean(const QJsonValue &value, const Path &path)
{
    if (!value.isBool())
        jsonread::failType(path, "verdadero o falso");
    return value.toBool();
}

QJsonObject object(const QJsonValue &value, const Path &path)
{
    if (!value.isObject())
        jsonread::failType(path, "un objeto");
    return value.toObject();
}

qint64 integer(const QJsonValue &value, const Path &path)
{
    // toInteger() gives the fallback for fractions and for numbers outside
    // 64 bits; the fallback itself is told apart by comparing as a double.
    constexpr qint64 fallback = std::numeric_limits<qint64>::min();
    const qint64 n = value.isDouble() ? value.toInteger(fallback) : fallback;
    if (!value.isDouble() || (n == fallback && value.toDouble() != double(fallback)))
        jsonread::failType(path, jsonread::integerTypeName);
    return n;
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(QByteArrayView n)
{
    qsizetype i = 0;
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < n.size() && n[i] >= '0' && n[i] <= '9')
            ++i;
        return i - from;
    };
    if (i < n.size() && n[i] == '-')
        ++i;
    if (i < n.size() && n[i] == '0')
        ++i;
    else if (digits() == 0)
        return false;
    if (i < n.size() && n[i] == '.') {
        ++i;
        if (digits() == 0)
            return false;
    }
    if (i < n.size() && (n[i] == 'e' || n[i] == 'E')) {
        ++i;
        if (i < n.size() && (n[i] == '+' || n[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == n.size();
}

// The four hex digits of a \u escape starting at `p`, or -1.
int hexUnit(const char *p, const char *end)
{
    if (end - p < 4)
        return -1;
    int unit = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = p[i];
        const int digit = c >= '0' && c <= '9' ? c - '0'
                : c >= 'a' && c <= 'f'         ? c - 'a' + 10
                : c >= 'A' && c <= 'F'         ? c - 'A' + 10
                                               : -1;
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// Whether a member name, as written between its quotes, is "id" (escapes included).
bool isIdName(QByteArrayView written)
{
    if (!written.contains('\\'))
        return written == "id";
    const QJsonDocument decoded = QJsonDocument::fromJson("[\"" + written.toByteArray() + "\"]");
    return decoded.array().at(0).toString() == u"id";
}

// Qt's reader is laxer than JSON in several ways the document reader is not: it
// turns 1.0 and 1e3 into the integers they equal, it takes control
// characters written raw inside a text, any escaped character, lone
// surrogates and numbers such as "8.". This pass over a document Qt already
// accepted refuses all but the first and finds the elements whose "id" is
// written with a fraction or an exponent, in ascending order.
std::vector<qsizetype> idsNotWrittenAsIntegers(const QByteArray &bytes)
{
    // Qt's reader stops at a NUL byte; whatever follows it is not JSON.
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        jsonread::failSyntax(nul);
    std::vector<qsizetype> found;
    int depth = 0;
    qsizetype element = 0;
    bool idValueNext = false;
    QByteArrayView lastString;
    const char *p = bytes.constData();
    const char *const end = p + bytes.size();
    while (p < end) {
        switch (*p) {
        case '"': {
            const char *start = ++p;
            while (p < end && *p != '"') {
                if (static_cast<unsigned char>(*p) < 0x20)
                    jsonread::failSyntax(p - bytes.constData());
                if (*p == '\\') {
                    const char *const escape = p;
                    const char kind = p + 1 < end ? p[1] : '\0';
                    if (!kind || !std::strchr("\"\\/bfnrtu", kind))
                        jsonread::failSyntax(escape - bytes.constData());
                    p += 2;
                    if (kind != 'u')
                        continue;
                    const int unit = hexUnit(p, end);
                    if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF))
                        jsonread::failSyntax(escape - bytes.constData());
                    p += 4;
                    if (unit >= 0xD800 && unit <= 0xDBFF) {
                        // A high surrogate must be followed by an escaped low one.
                        const int low = end - p >= 2 && p[0] == '\\' && p[1] == 'u' ? hexUnit(p + 2, end) : -1;
                        if (low < 0xDC00 || low > 0xDFFF)
                            jsonread::failSyntax(escape - bytes.constData());
                        p += 6;
                    }
                    continue;
                }
                ++p;
            }
            lastString = QByteArrayView(start, p - start);
            break;
        }
        case '{':
        case '[': ++depth; break;
        case '}':
        case ']':
            --depth;
            idValueNext = false;
            break;
        case ':': idValueNext = depth == 2 && isIdName(lastString); break;
        case ',':
            idValueNext = false;
            if (depth == 1)
                ++element;
            break;
        default:
            if (*p && std::strchr("+-.0123456789", *p)) {
                const char *start = p;
                while (p < end && *p && std::strchr("+-0123456789.eE", *p))
                    ++p;
                const QByteArrayView number(start, p - start);
                // Qt also takes forms such as "8." that JSON does not allow.
                if (!isJsonNumber(number))
                    jsonread::failSyntax(start - bytes.constData());
                if (idValueNext && (number.contains('.') || number.contains('e') || number.contains('E')))
                    found.push_back(element);
                idValueNext = false;
                continue;
            }
        }
        ++p;
    }
    return found;
}

Repository repository(const QJsonValue &value, const Path &path)
{
    const QJsonObject o = object(value, path);
    Repository r;
    const Path idPath = path.member("id");
    r.id = integer(required(o, idPath), idPath);
    const Path namePath = path.member("full_name");
    r.fullName = text(required(o, namePath), namePath);
    const Path privatePath = path.member("private");
    r.isPrivate = boolean(required(o, privatePath), privatePath);
    const Path ownerPath = path.member("owner");
    const QJsonObject owner = object(required(o, ownerPath), ownerPath);
    const Path loginPath = ownerPath.member("login");
    r.owner.login = text(required(owner, loginPath), loginPath);
    const Path permissionsPath = path.member("permissions");
    if (const auto permissions = optional(o, permissionsPath)) {
        const QJsonObject p = object(*permissions, permissionsPath);
        r.permissions = Repository::Permissions{};
        const Path adminPath = permissionsPath.member("admin");
        if (const auto admin = optional(p, adminPath))
            r.permissions->admin = boolean(*admin, adminPath);
    }
    return r;
}

} // namespace

QList<Repository> decodeRepositories(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        jsonread::failSyntax(error.offset);
    if (!document.isArray())
        jsonread::failType(jsonread::root, "una lista");
    const QJsonArray array = document.array();
    const std::vector<qsizetype> fractionalIds = idsNotWrittenAsIntegers(bytes);
    auto nextFractional = fractionalIds.cbegin();
    QList<Repository> list;
    list.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const Path path = jsonread::root.element(i);
        // Read in the element's own order, so the first fault reported is
        // the one the document reader reports.
        if (nextFractional != fractionalIds.cend() && *nextFractional == i && array.at(i).isObject()) {
            ++nextFractional;
            const Path idPath = path.member("id");
            jsonread::failType(idPath, jsonread::integerTypeName);
        }
        list.append(repository(array.at(i), path));
    }
    return list;
}

} // namespace talvora
