#include "github/localesort.h"

#include <QCollator>

#include <algorithm>

namespace talvora {

namespace {

QCollator caseInsensitiveCollator()
{
    QCollator collator; // the current locale
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace

void sortLocaleAware(QStringList &texts)
{
    const QCollator collator = caseInsensitiveCollator();
    std::sort(texts.begin(), texts.end(),
              [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
}

void sortLocaleAware(QList<Repository> &repositories)
{
    const QCollator collator = caseInsensitiveCollator();
    std::sort(repositories.begin(), repositories.end(),
              [&](const Repository &a, const Repository &b) { return collator.compare(a.fullName, b.fullName) < 0; });
}

} // namespace talvora
