/*
 * Turns journal lines, each paired with the run it belongs to, into the bytes of a CSV or a JSON
 * file. Both writers make one pass over the list in the order given and keep no state between
 * calls. They differ in wording: the CSV takes its kind and outcome from HistoryText, in Spanish
 * for a reader, while the JSON takes fixed codes from the two switches here. Writing the bytes to
 * disk is left to the caller.
 */
#include "historyexport.h"

#include "ui/history/historymodels.h"

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace talvora {

namespace {

// Converting to UTC first gives the text a trailing Z: 14:30 at +02:00 becomes 12:30Z. Qt::ISODate
// drops the milliseconds.
QString isoTime(const QDateTime &at)
{
    return at.toUTC().toString(Qt::ISODate);
}

// Goes through runTitle, so a run without a preset name still fills the column: a restore gives
// its destination.
QString presetOf(const JournalRun &run)
{
    return HistoryText::runTitle(run);
}

QByteArray csvField(QString text)
{
    // The prefix goes on before the quoting below, so it ends up inside the quotes: =A,B becomes
    // "'=A,B".
    if (!text.isEmpty()
        && (text.front() == u'=' || text.front() == u'+' || text.front() == u'-' || text.front() == u'@'))
        text.prepend(u'\'');
    QByteArray bytes = text.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') || bytes.contains('\r')) {
        // Inner quotes are doubled before the outer pair is added; the other way round would
        // double the outer pair too.
        bytes.replace("\"", "\"\"");
        bytes.prepend('"');
        bytes.append('"');
    }
    return bytes;
}

// These strings are part of the JSON format, so they stay the same when the Spanish words on
// screen change.
const char *whatCode(JournalLine::What what)
{
    switch (what) {
    case JournalLine::What::secret: return "secret";
    case JournalLine::What::variable: return "variable";
    case JournalLine::What::pullRequestSettings: return "pullRequestSettings";
    case JournalLine::What::pages: return "pages";
    case JournalLine::What::security: return "security";
    case JournalLine::What::environment: return "environment";
    case JournalLine::What::organizationSecret: return "organizationSecret";
    case JournalLine::What::organizationVariable: return "organizationVariable";
    case JournalLine::What::organizationSelection: return "organizationSelection";
    case JournalLine::What::removal: return "removal";
    }
    return "";
}

const char *outcomeCode(JournalLine::Outcome outcome)
{
    switch (outcome) {
    case JournalLine::Outcome::created: return "created";
    case JournalLine::Outcome::updated: return "updated";
    case JournalLine::Outcome::removed: return "removed";
    case JournalLine::Outcome::absent: return "absent";
    case JournalLine::Outcome::failed: return "failed";
    }
    return "";
}

// Keeps unknown apart from empty: no value gives null, an empty text gives "".
nlohmann::ordered_json optionalText(const std::optional<QString> &text)
{
    return text ? nlohmann::ordered_json(text->toStdString()) : nlohmann::ordered_json(nullptr);
}

} // namespace

QByteArray historyCsv(const QList<HistoryExportLine> &lines)
{
    QByteArray out = "Fecha,Ejecución,Preset,Destino,Repositorio,Tipo,Nombre,Resultado,Mensaje,Antes,Después\r\n"_ba;
    for (const auto &[line, run] : lines) {
        // The order must match the header row above. A missing before or after becomes an empty
        // field, so here unknown and empty read the same.
        const QString fields[] = {
                isoTime(line.at),
                QString::number(line.runId),
                presetOf(run),
                run.destination,
                line.repository,
                HistoryText::kind(line.what),
                line.name,
                HistoryText::outcomeWord(line),
                line.message,
                line.before.value_or(QString()),
                line.after.value_or(QString()),
        };
        bool first = true;
        for (const QString &field : fields) {
            if (!std::exchange(first, false))
                out += ',';
            out += csvField(field);
        }
        out += "\r\n";
    }
    return out;
}

QByteArray historyJson(const QList<HistoryExportLine> &lines)
{
    // ordered_json writes the keys in the order they are assigned below. An empty list gives []
    // and a line break.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto &[line, run] : lines) {
        nlohmann::ordered_json object;
        object["at"] = isoTime(line.at).toStdString();
        object["runId"] = line.runId;
        object["preset"] = presetOf(run).toStdString();
        object["destination"] = run.destination.toStdString();
        object["repository"] = line.repository.toStdString();
        object["kind"] = whatCode(line.what);
        object["name"] = line.name.toStdString();
        object["outcome"] = outcomeCode(line.outcome);
        object["message"] = line.message.toStdString();
        object["before"] = optionalText(line.before);
        object["after"] = optionalText(line.after);
        array.push_back(std::move(object));
    }
    // Text the journal read back from outside is replaced, not thrown on, where it is not UTF-8.
    const std::string text = array.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
    return QByteArray::fromStdString(text);
}

} // namespace talvora
