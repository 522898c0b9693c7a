#include "model/envimport.h"

#include "model/blanks.h"
#include "model/secretnames.h"

#include <algorithm>

namespace talvora {

static void parseLine(QStringView line, QList<SecretItem> &out)
{
    line = trimmedBlanksView(line);
    if (line.isEmpty() || line.startsWith(u'#'))
        return;
    if (line.startsWith(u"export "))
        line = line.sliced(7);
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return;
    const QStringView key = trimmedBlanksView(line.left(equals));
    QString value = trimmedBlanksView(line.sliced(equals + 1)).toString();
    if (value.size() >= 2 && value.front() == value.back() && (value.front() == u'"' || value.front() == u'\'')) {
        const bool doubleQuoted = value.front() == u'"';
        value = value.mid(1, value.size() - 2);
        // The one escape: \n in double quotes. "\\n" is a backslash and a line feed.
        if (doubleQuoted)
            value.replace(QLatin1String("\\n"), QLatin1String("\n"));
    }
    if (key.isEmpty())
        return;
    out.append(SecretItem{QUuid::createUuid(), key.toString(), value});
}

QList<SecretItem> parseEnvText(QStringView text)
{
    // Every line-break character ends a line on its own; the empty line that
    // CR LF leaves behind is skipped like any blank line.
    QList<SecretItem> items;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text[i].unicode())) {
            parseLine(text.sliced(start, i - start), items);
            start = i + 1;
        }
    }
    parseLine(text.sliced(start), items);
    return items;
}

void mergeImportedSecrets(SecretSet &preset, const QList<SecretItem> &imported)
{
    preset.secrets.removeIf([](const SecretItem &item) { return item.name.isEmpty() && item.value.isEmpty(); });

    QStringList names = normalizedSecretNames(preset);
    for (const SecretItem &item : imported) {
        const QString name = normalizedName(item);
        qsizetype found = -1;
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (sameSecretName(names[i], name)) {
                found = i;
                break;
            }
        }
        if (found >= 0) {
            preset.secrets[found].value = item.value;
        } else {
            preset.secrets.append(item);
            names.append(name);
        }
    }
}

void mergeImportedVariables(SecretSet &preset, const QList<SecretItem> &imported)
{
    preset.variables.removeIf([](const VariableItem &item) { return item.name.isEmpty() && item.value.isEmpty(); });

    QStringList names;
    for (const VariableItem &item : std::as_const(preset.variables))
        names.append(normalizedName(item));
    for (const SecretItem &item : imported) {
        const QString name = normalizedName(item);
        const auto found = std::find_if(names.cbegin(), names.cend(),
                                        [&](const QString &other) { return sameSecretName(other, name); });
        if (found != names.cend()) {
            preset.variables[found - names.cbegin()].value = item.value;
        } else {
            preset.variables.append(VariableItem{item.id, name, item.value});
            names.append(name);
        }
    }
}

} // namespace talvora
