/*
 * Compares each preset reading with the last, so a section updates and emits changed only when its
 * part differs.
 */
#include "presetsection.h"

namespace talvora {

PresetSection::PresetSection(PresetSectionHost &host, QObject *parent) : QObject(parent), m_host(host)
{ }

void PresetSection::presetRead(const SecretSet &preset)
{
    const bool affected = !m_last || affectedBy(*m_last, preset);
    m_last = preset;
    read();
    if (!affected)
        return;
    update();
    Q_EMIT changed();
}

} // namespace talvora
