#pragma once

// Environment-file text (one KEY=value per line) turned into secrets, and
// folded into a preset.

#include "model/records.h"

#include <QList>
#include <QStringView>

namespace talvora {

// Every assignment of the text, in order, each with a new id. Keys are kept
// exactly as found: the name rules report bad ones later.
[[nodiscard]] QList<SecretItem> parseEnvText(QStringView text);

// Drops the preset's empty rows, then updates secrets of the same normalized
// name (keeping their id and name) and appends the others.
void mergeImportedSecrets(SecretSet &preset, const QList<SecretItem> &imported);

// The same for variables: drops empty variables, updates those of the same
// normalized name and appends the others under their normalized name.
void mergeImportedVariables(SecretSet &preset, const QList<SecretItem> &imported);

} // namespace talvora
