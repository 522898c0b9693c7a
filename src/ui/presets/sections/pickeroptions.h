#pragma once

#include <QString>
#include <QVariantMap>

namespace talvora {

// One entry of a picker, {text, icon}.
[[nodiscard]] inline QVariantMap pickerOption(const QString &text, const QString &icon = QString())
{
    return {{QStringLiteral("text"), text}, {QStringLiteral("icon"), icon}};
}

// The first entry of the pickers that may leave the repositories as they are.
inline const QString unchangedText = QStringLiteral("No cambiar");

} // namespace talvora
