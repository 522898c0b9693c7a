#pragma once

#include "model/device.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace talvora {

// The sentences that name where the token and the values are kept, as this
// build's device words them (the system keyring on a desktop).
class DeviceTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString tokenStorageNote READ tokenStorageNote CONSTANT)
    Q_PROPERTY(QString valuesStorageNote READ valuesStorageNote CONSTANT)
    Q_PROPERTY(QString deletePresetMessage READ deletePresetMessage CONSTANT)
    Q_PROPERTY(QString deleteTokenMessage READ deleteTokenMessage CONSTANT)
public:
    using QObject::QObject;

    [[nodiscard]] QString tokenStorageNote() const { return device::texts().tokenStorageNote; }
    [[nodiscard]] QString valuesStorageNote() const { return device::texts().valuesStorageNote; }
    [[nodiscard]] QString deletePresetMessage() const { return device::texts().deletePresetMessage; }
    [[nodiscard]] QString deleteTokenMessage() const { return device::texts().deleteTokenMessage; }
};

} // namespace talvora
