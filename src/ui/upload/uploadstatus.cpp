/*
 * Maps the state of an apply line, or of a whole repository, to one Kind, and that Kind to the
 * word, symbol name and colour role shown for it. One of the two of() overloads comes first, and
 * its result goes into the lookups; none of them keeps state. The switches have no default label,
 * so a compiler that warns about unhandled enumerators points at the mappings a new Kind has to be
 * added to.
 */
#include "uploadstatus.h"

#include <algorithm>

namespace talvora::UploadStatus {

Kind of(UploadResult::Status::Kind kind)
{
    using Line = UploadResult::Status::Kind;
    switch (kind) {
    case Line::pending: return Pending;
    case Line::running: return Running;
    case Line::created: return Created;
    case Line::updated: return Updated;
    case Line::failed: return Failed;
    case Line::removed: return Removed;
    case Line::absent: return Absent;
    case Line::unchanged: return Unchanged;
    case Line::alwaysOn: return AlwaysOn;
    case Line::unavailable: return Unavailable;
    }
    // Reached when no case matches; such a line then counts as still to come.
    return Pending;
}

Kind of(const RepositoryUpload &upload)
{
    using Line = UploadResult::Status::Kind;
    const auto anyLine = [&](auto predicate) {
        return std::any_of(upload.results.cbegin(), upload.results.cend(), predicate);
    };
    // Failed as a whole: its lines are all failed already; without lines it has nothing to show.
    if (upload.error)
        return upload.results.isEmpty() ? Done : Failed;
    // Tested before failures, so one failed and one pending line give Running, and one failed and
    // one created line give Failed. With no lines both tests are false and the result is Done.
    if (anyLine([](const UploadResult &r) { return r.status.kind == Line::pending || r.status.kind == Line::running; }))
        return Running;
    if (anyLine([](const UploadResult &r) { return r.status.kind == Line::failed; }))
        return Failed;
    return Done;
}

QString word(Kind kind, bool removal)
{
    switch (kind) {
    case Pending: return QStringLiteral("Pendiente");
    case Running: return removal ? QStringLiteral("Eliminando") : QStringLiteral("Enviando");
    case Created: return QStringLiteral("Creado");
    case Updated: return QStringLiteral("Actualizado");
    case Failed: return QStringLiteral("Error");
    case Removed: return QStringLiteral("Eliminado");
    case Absent: return QStringLiteral("No existía");
    case Unchanged: return QStringLiteral("Sin cambios");
    case AlwaysOn: return QStringLiteral("Siempre activo");
    case Unavailable: return QStringLiteral("No disponible en este repositorio");
    case Done: break;
    }
    return {};
}

QString word(Kind kind, UploadResult::Item item, bool removal)
{
    // Only these three participles change with the gender of "variable"; the other words, and
    // those of secrets and steps, come from the general overload.
    if (item == UploadResult::Item::variable) {
        if (kind == Created)
            return QStringLiteral("Creada");
        if (kind == Updated)
            return QStringLiteral("Actualizada");
        if (kind == Removed)
            return QStringLiteral("Eliminada");
    }
    return word(kind, removal);
}

QString itemName(UploadResult::Item item, const QString &name)
{
    switch (item) {
    case UploadResult::Item::secret: return QStringLiteral("secreto ") + name;
    case UploadResult::Item::variable: return QStringLiteral("variable ") + name;
    case UploadResult::Item::step: break;
    }
    return name;
}

QString symbol(Kind kind)
{
    switch (kind) {
    case Pending: return QStringLiteral("circle.dotted");
    case Running: return {};
    case Failed: return QStringLiteral("xmark.circle.fill");
    case Absent:
    case Unchanged:
    case Unavailable: return QStringLiteral("minus.circle");
    // AlwaysOn shares the check mark with the successes but not their green: colorRole() gives it
    // the neutral "secondary".
    case AlwaysOn:
    case Removed:
    case Created:
    case Updated:
    case Done: break;
    }
    return QStringLiteral("checkmark.circle.fill");
}

QString colorRole(Kind kind)
{
    switch (kind) {
    case Pending:
    case Running: return QStringLiteral("secondary");
    case Failed: return QStringLiteral("red");
    case Absent:
    case Unchanged:
    case AlwaysOn:
    case Unavailable: return QStringLiteral("secondary");
    case Removed:
    case Created:
    case Updated:
    case Done: break;
    }
    return QStringLiteral("green");
}

} // namespace talvora::UploadStatus
