#pragma once

// Every kind of thing a preset sets, once. A new kind is a folder beside
// these with its Section, and a line in each list of sections.cpp.

#include "app/section.h"

#include <QList>

namespace talvora {

// The order an apply run takes them in on each repository, which is also
// the order of its lines there. A section that returns false stops the
// ones after it on that repository.
[[nodiscard]] const QList<const Section *> &applyOrder();
// The order "Estado en GitHub" reads them in and shows their lines.
[[nodiscard]] const QList<const Section *> &statusOrder();

} // namespace talvora
