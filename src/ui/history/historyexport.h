#pragma once

// The Historial's lines as files: CSV (RFC 4180, UTF-8, a header row) and
// JSON (an array of objects with stable keys). The journal holds no secret
// value, so neither can an export.

#include "app/journal/journal.h"

#include <QByteArray>
#include <QHash>
#include <QList>

namespace talvora {

// A line beside the run it belongs to (for its preset and destination).
struct HistoryExportLine
{
    JournalLine line;
    JournalRun run;
};

// Columns: Fecha (UTC, ISO 8601), Ejecución, Preset, Destino, Repositorio,
// Tipo, Nombre, Resultado, Mensaje, Antes, Después. Lines end in CRLF; a
// field with a comma, a quote or a line break is quoted, its quotes doubled;
// one starting with =, +, - or @ is prefixed with ' so a spreadsheet never
// runs it as a formula.
[[nodiscard]] QByteArray historyCsv(const QList<HistoryExportLine> &lines);
// [{"at", "runId", "preset", "destination", "repository", "kind", "name",
//   "outcome", "message", "before", "after"}]; kind and outcome are the
// journal's own codes ("variable", "updated"); before and after are null
// when unknown.
[[nodiscard]] QByteArray historyJson(const QList<HistoryExportLine> &lines);

} // namespace talvora
