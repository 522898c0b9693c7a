#pragma once

#include "app/section.h"

namespace talvora {

// The repository's GitHub Pages site: one line; the site is read, then
// created or updated only when it does not publish as the preset asks.
class PagesSection final : public Section
{
public:
    static inline const QString lineName = QStringLiteral("GitHub Pages");
    // The line's identifier, the same on every repository and run of the process.
    [[nodiscard]] static QUuid lineID();

    [[nodiscard]] bool isUsed(const SecretSet &preset) const override;
    [[nodiscard]] QList<UploadResult> lines(const SecretSet &preset) const override;
    [[nodiscard]] int estimatedRequests(const SecretSet &preset) const override;
    QCoro::Task<> read(ReadScope &scope) const override;
    QCoro::Task<bool> apply(ApplyScope &scope) const override;
    [[nodiscard]] JournalLine::What journalWhat(const UploadResult &) const override
    {
        return JournalLine::What::pages;
    }
    // In pagescapture.cpp.
    QCoro::Task<std::optional<CapturedPart>> capture(CaptureScope &scope) const override;

    // What applying `wanted` would change on a repository whose site is
    // `current` (none: no site) and whose default branch is `defaultBranch`.
    [[nodiscard]] static QList<PreviewLine> previewLines(const PagesSettings &wanted,
                                                         const std::optional<PagesSettings> &current,
                                                         const QString &defaultBranch);
};

} // namespace talvora
