#pragma once

#include "ui/presets/sections/presetsection.h"

#include <QVariantList>

namespace talvora {

// How the preset's repositories publish GitHub Pages, or nothing to change.
class PagesSectionModel : public talvora::PresetSection
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the preset editor")
    // The source picker's entries, {text, icon} in index order.
    Q_PROPERTY(QVariantList sourceOptions READ sourceOptions CONSTANT)
    Q_PROPERTY(int source READ source WRITE setSource NOTIFY changed)
    Q_PROPERTY(bool showBranch READ showBranch NOTIFY changed)
    Q_PROPERTY(QString branch READ branch WRITE setBranch NOTIFY changed)
    Q_PROPERTY(int folder READ folder WRITE setFolder NOTIFY changed)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)
public:
    explicit PagesSectionModel(PresetSectionHost &host, QObject *parent = nullptr);

    [[nodiscard]] QString key() const override { return QStringLiteral("pages"); }
    [[nodiscard]] QString view() const override { return QStringLiteral("PagesSection.qml"); }

    [[nodiscard]] static QVariantList sourceOptions();
    // 0: no Pages settings, 1: from a branch, 2: with a workflow.
    [[nodiscard]] int source() const;
    void setSource(int index);
    [[nodiscard]] bool showBranch() const;
    [[nodiscard]] QString branch() const;
    void setBranch(const QString &branch);
    // 0: "/", 1: "/docs", -1: anything else.
    [[nodiscard]] int folder() const;
    void setFolder(int index);
    [[nodiscard]] QString footer() const;

protected:
    [[nodiscard]] bool affectedBy(const SecretSet &before, const SecretSet &after) const override;
};

} // namespace talvora
