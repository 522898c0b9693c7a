#include "model/preferences.h"

#include "model/logging.h"

#include <QSettings>

namespace talvora {

SettingsPreferences::SettingsPreferences() : m_settings(std::make_unique<QSettings>())
{ }

SettingsPreferences::SettingsPreferences(std::unique_ptr<QSettings> settings) : m_settings(std::move(settings))
{ }

SettingsPreferences::~SettingsPreferences() = default;

std::optional<QByteArray> SettingsPreferences::data(const QString &key) const
{
    const QVariant value = m_settings->value(key);
    if (!value.isValid())
        return std::nullopt;
    // A value written by hand in the settings file reads back as text.
    return value.toByteArray();
}

void SettingsPreferences::setData(const QByteArray &data, const QString &key)
{
    m_settings->setValue(key, data);
    m_settings->sync();
    qCDebug(lcStore).nospace() << "preference " << key << ": " << data.size() << " bytes, "
                               << (m_settings->status() == QSettings::NoError ? "written" : "not written");
}

} // namespace talvora
