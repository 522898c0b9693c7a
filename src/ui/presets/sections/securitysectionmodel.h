#pragma once

#include "ui/presets/sections/presetsection.h"

#include <QVariantList>

namespace talvora {

// The security switches the preset sets: one picker per switch, each left as
// is unless chosen. With every switch left as is the preset has no security
// section at all.
class SecuritySectionModel : public talvora::PresetSection
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the preset editor")
    // One entry per switch, in the order applied: {name, label, symbol, options, value}.
    // `options` are the picker's {text, icon}; `value` indexes them, 0 is "No cambiar".
    Q_PROPERTY(QVariantList switches READ switches NOTIFY changed)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)
public:
    explicit SecuritySectionModel(PresetSectionHost &host, QObject *parent = nullptr);

    [[nodiscard]] QString key() const override { return QStringLiteral("security"); }
    [[nodiscard]] QString view() const override { return QStringLiteral("SecuritySection.qml"); }

    [[nodiscard]] QVariantList switches() const;
    // The choice of switch `row` (its index in `switches`); 0 leaves it as is.
    Q_INVOKABLE void choose(int row, int value);
    // The current choice of switch `row`; 0 when left as is.
    [[nodiscard]] int choice(int row) const;
    [[nodiscard]] QString footer() const;

protected:
    [[nodiscard]] bool affectedBy(const SecretSet &before, const SecretSet &after) const override;
};

} // namespace talvora
