#pragma once

#include "ui/presets/sections/presetsection.h"

#include <QList>

#include <functional>

namespace talvora {

using PresetSectionFactory = std::function<PresetSection *(PresetSectionHost &host, QObject *parent)>;

// Every section of the preset editor, in display order. A new kind of thing a
// preset sets adds its section here.
[[nodiscard]] QList<PresetSectionFactory> presetSectionFactories();

} // namespace talvora
