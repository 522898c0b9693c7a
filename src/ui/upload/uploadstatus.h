#pragma once

// How the screens show where an apply line, or a repository of the run,
// stands: the one enum QML compares against, and the one mapping from it to
// the word, symbol and colour that every screen showing it uses.

#include "model/records.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace talvora::UploadStatus {
Q_NAMESPACE
QML_ELEMENT

enum Kind {
    Pending,
    Running,
    Created,
    Updated,
    Failed,
    Done, // a repository whose lines all ended without a failure
    Removed,
    Absent, // there was nothing to remove
    Unchanged, // GitHub held it already: nothing written
    AlwaysOn, // GitHub keeps it on for this repository
    Unavailable, // not offered for this repository
};
Q_ENUM_NS(Kind)

[[nodiscard]] Kind of(UploadResult::Status::Kind kind);
// A repository's status: running while a line is to come, then failed or done.
[[nodiscard]] Kind of(const RepositoryUpload &upload);

// "Pendiente", "Enviando", "Creado", "Actualizado", "Error", "Eliminado",
// "No existía", "Sin cambios", "Siempre activo", "No disponible en este
// repositorio"; empty for Done. In a removal run a running line is "Eliminando".
[[nodiscard]] QString word(Kind kind, bool removal = false);
// The same for one line: a variable is "Creada", "Actualizada" or "Eliminada".
[[nodiscard]] QString word(Kind kind, UploadResult::Item item, bool removal = false);
// "secreto NAME" or "variable NAME" (a step keeps its name): for lists where
// a secret and a variable of the same name may stand together.
[[nodiscard]] QString itemName(UploadResult::Item item, const QString &name);
// The symbol name; empty while running, which shows a busy indicator instead.
[[nodiscard]] QString symbol(Kind kind);
// The Theme colour role of the symbol: "secondary", "red" or "green".
[[nodiscard]] QString colorRole(Kind kind);

} // namespace talvora::UploadStatus
