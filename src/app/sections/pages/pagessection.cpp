#include "app/sections/pages/pagessection.h"

#include "model/blanks.h"
#include "model/secretnames.h"

namespace talvora {

using namespace Qt::StringLiterals;
using State = PreviewLine::State;
using Status = UploadResult::Status;

namespace {

QString shownText(const QString &text)
{
    return text.isEmpty() ? u"—"_s : text;
}

QString folderName(const QString &path)
{
    return path.isEmpty() ? shownText(path) : pagesFolderName(path);
}

PreviewLine settingLine(QString name, QString current, QString wanted)
{
    const State state = current == wanted ? State::unchanged : State::willChange;
    return PreviewLine{PreviewLine::Kind::pagesSetting,
                       std::move(name),
                       state,
                       std::nullopt,
                       std::move(current),
                       std::move(wanted)};
}

// A legacy site without a branch publishes the default branch.
bool needsDefaultBranch(const PagesSettings &pages)
{
    return pages.buildType == PagesBuildType::legacy && trimmedBlanks(pages.branch).isEmpty();
}

bool publishesAs(const std::optional<PagesSettings> &current, const PagesSettings &wanted)
{
    if (!current || current->buildType != wanted.buildType)
        return false;
    return wanted.buildType != PagesBuildType::legacy
            || (current->branch == wanted.branch && current->path == wanted.path);
}

// The site in one line, for the journal.
QString siteText(const PagesSettings &site)
{
    QString text = u"Origen: "_s + buildTypeName(site.buildType);
    if (site.buildType == PagesBuildType::legacy)
        text += u" · Rama: "_s + shownText(site.branch) + u" · Carpeta: "_s + folderName(site.path);
    return text;
}

} // namespace

QUuid PagesSection::lineID()
{
    static const QUuid id = QUuid::createUuid();
    return id;
}

bool PagesSection::isUsed(const SecretSet &preset) const
{
    return preset.pages.has_value();
}

QList<UploadResult> PagesSection::lines(const SecretSet &) const
{
    return {UploadResult{lineID(), lineName, UploadResult::Status::pending()}};
}

int PagesSection::estimatedRequests(const SecretSet &preset) const
{
    int requests = 2; // read the site, then create or update it
    if (preset.pages->buildType == PagesBuildType::legacy) {
        requests += 1; // the source branch
        if (needsDefaultBranch(*preset.pages))
            requests += 1; // the default branch
    }
    return requests;
}

QCoro::Task<> PagesSection::read(ReadScope &scope) const
{
    const PagesSettings &wanted = *scope.preset.pages;
    QString defaultBranch;
    if (needsDefaultBranch(wanted)) {
        const RepositoryDetails details = co_await scope.details();
        defaultBranch = details.defaultBranch;
    }
    const std::optional<PagesSettings> site = co_await scope.client.fetchPages(scope.repository);
    scope.result.lines.append(previewLines(wanted, site, defaultBranch));
}

QCoro::Task<bool> PagesSection::apply(ApplyScope &scope) const
{
    PagesSettings pages = *scope.preset.pages;
    scope.setLine(lineID(), Status::running());
    std::optional<QString> failure;
    std::optional<PagesSettings> current;
    bool wrote = false;
    try {
        if (needsDefaultBranch(pages)) {
            const RepositoryDetails details = co_await scope.client.fetchRepositoryDetails(scope.repository);
            pages.branch = details.defaultBranch;
        }
        pages.branch = trimmedBlanks(pages.branch);
        current = co_await scope.client.fetchPages(scope.repository);
        // A site that already publishes as asked is left alone.
        if (!publishesAs(current, pages)) {
            co_await scope.client.configurePages(scope.repository, pages, !current.has_value());
            wrote = true;
        }
    } catch (...) {
        failure = currentErrorText();
    }
    if (scope.gone())
        co_return false;
    if (failure) {
        scope.setLine(lineID(), Status::failed(*failure));
        co_return true;
    }
    if (!wrote) {
        scope.setLine(lineID(), Status::unchanged());
        co_return true;
    }
    scope.setLineValues(lineID(), current ? std::optional(siteText(*current)) : std::nullopt, siteText(pages));
    scope.setLine(lineID(), Status::updated());
    co_return true;
}

QList<PreviewLine> PagesSection::previewLines(const PagesSettings &wanted, const std::optional<PagesSettings> &current,
                                              const QString &defaultBranch)
{
    QList<PreviewLine> lines;
    lines.append(settingLine(u"Origen"_s, current ? buildTypeName(current->buildType) : u"Desactivado"_s,
                             buildTypeName(wanted.buildType)));
    if (wanted.buildType != PagesBuildType::legacy)
        return lines;
    // As the apply run publishes it: an empty branch is the default branch.
    const QString branch = trimmedBlanks(wanted.branch).isEmpty() ? defaultBranch : trimmedBlanks(wanted.branch);
    const bool legacySite = current && current->buildType == PagesBuildType::legacy;
    lines.append(settingLine(u"Rama"_s, shownText(legacySite ? current->branch : QString()), shownText(branch)));
    lines.append(settingLine(u"Carpeta"_s, legacySite ? folderName(current->path) : u"—"_s, folderName(wanted.path)));
    return lines;
}

} // namespace talvora
