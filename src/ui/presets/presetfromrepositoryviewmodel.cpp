/*
 * Turns one repository into a new preset in three steps: a source is chosen, PresetCapture reads
 * it asynchronously, and the parts left checked become the preset. Every read starts in choose(),
 * whether the name is picked in the screen or was set beforehand, and read() moves on to the
 * checklist once the capture arrives. The reader exists only after attach(), so a repository set
 * earlier is just stored and read then. m_step, m_source, m_capture and m_checked are shared by
 * all the steps, and updateParts() rebuilds the visible rows from the last two.
 */
#include "presetfromrepositoryviewmodel.h"

#include "ui/navigation.h"
#include "ui/platform.h"
#include "ui/upload/uploadviewmodel.h"

#include "app/appstate.h"

#include <QPointer>

namespace talvora {

using namespace Qt::StringLiterals;

namespace {

QString symbolOf(const QString &key)
{
    static const QHash<QString, QString> symbols{{u"secrets"_s, u"key.fill"_s},
                                                 {u"variables"_s, u"slider.horizontal.3"_s},
                                                 {u"pullRequests"_s, u"arrow.triangle.merge"_s},
                                                 {u"pages"_s, u"globe"_s},
                                                 {u"security"_s, u"shield.lefthalf.filled"_s},
                                                 {u"environments"_s, u"server.rack"_s}};
    // A key without an entry still gets a symbol, so a new kind of part shows up as a generic
    // checklist item.
    return symbols.value(key, u"checklist"_s);
}

} // namespace

PresetFromRepositoryViewModel::PresetFromRepositoryViewModel(QObject *parent) : RepositoryCatalogueViewModel(parent)
{
    // The timer holds no countdown of its own: each tick only makes the view read pauseText()
    // again, which works from the clock.
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &PresetFromRepositoryViewModel::pauseChanged);
}

PresetFromRepositoryViewModel::~PresetFromRepositoryViewModel()
{
    // The reader goes before the members its signals reach.
    if (m_reader)
        m_reader->disconnect(this);
    // Members are destroyed in reverse order of declaration, so without this reset m_ticker would
    // be gone before the reader.
    m_reader.reset();
}

void PresetFromRepositoryViewModel::attach()
{
    RepositoryCatalogueViewModel::attach();
    m_reader = std::make_unique<PresetCapture>(*connection());
    connect(m_reader.get(), &PresetCapture::resumesAtChanged, this, [this] {
        if (m_reader->resumesAt())
            m_ticker.start();
        else
            m_ticker.stop();
        Q_EMIT pauseChanged();
    });
    // Covers a repository set before attach(), when setRepository() had no reader to use.
    if (!m_repository.isEmpty())
        choose(m_repository);
}

void PresetFromRepositoryViewModel::setRepository(const QString &repository)
{
    if (m_repository == repository)
        return;
    m_repository = repository;
    Q_EMIT repositoryChanged();
    Q_EMIT stepChanged();
    if (m_reader && !repository.isEmpty())
        choose(repository);
}

// Emits even when the step stays the same, because source, readingText and readFailure are also
// announced through stepChanged. Set those members before calling this.
void PresetFromRepositoryViewModel::setStep(Step step)
{
    m_step = step;
    Q_EMIT stepChanged();
}

QString PresetFromRepositoryViewModel::step() const
{
    switch (m_step) {
    case Step::pick: return u"pick"_s;
    case Step::reading: return u"reading"_s;
    case Step::checklist: return u"checklist"_s;
    }
    return {};
}

QString PresetFromRepositoryViewModel::readingText() const
{
    return u"Leyendo «"_s + m_source + u"»…"_s;
}

QString PresetFromRepositoryViewModel::pauseText() const
{
    if (!m_reader || !m_reader->resumesAt() || !services())
        return {};
    // Clamped at zero, since the resume time may already be past: 3 s ahead gives 3000 ms, 2 s
    // behind gives 0 instead of -2000.
    return UploadViewModel::pauseText(
            std::chrono::milliseconds(std::max<qint64>(0, services()->clock().now().msecsTo(*m_reader->resumesAt()))));
}

void CapturedPartsModel::setRows(const QList<CapturedPartRow> &rows)
{
    syncRows(m_rows, rows, [](const CapturedPartRow &row) { return row.key; });
}

int CapturedPartsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CapturedPartsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CapturedPartRow &row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case LabelRole: return row.label;
    case KeyRole: return row.key;
    case SymbolRole: return row.symbol;
    case CheckedRole: return row.checked;
    case CanTakeRole: return row.canTake;
    case FailedRole: return row.failed;
    case DetailRole: return row.detail;
    default: return {};
    }
}

QHash<int, QByteArray> CapturedPartsModel::roleNames() const
{
    return {{KeyRole, "partKey"},     {LabelRole, "label"},   {SymbolRole, "symbol"}, {CheckedRole, "isChecked"},
            {CanTakeRole, "canTake"}, {FailedRole, "failed"}, {DetailRole, "detail"}};
}

// canCreate is announced by partsChanged but also depends on m_step, so callers that change the
// step do it before calling this.
void PresetFromRepositoryViewModel::updateParts()
{
    QList<CapturedPartRow> rows;
    if (m_capture) {
        for (const CapturedPart &part : m_capture->parts) {
            // A part that can't be taken shows as unchecked even if its key is in m_checked. The
            // detail is the failure when there is one, the note otherwise.
            rows.append(CapturedPartRow{part.key, part.label(), symbolOf(part.key),
                                        part.canTake() && m_checked.contains(part.key), part.canTake(),
                                        part.failure.has_value(), part.failure ? *part.failure : part.note});
        }
    }
    m_parts.setRows(rows);
    Q_EMIT partsChanged();
}

QString PresetFromRepositoryViewModel::checklistHeader() const
{
    return u"Qué tomar de «"_s + m_source + u"»"_s;
}

QString PresetFromRepositoryViewModel::checklistFooter() const
{
    return u"GitHub no da el valor de los secretos: el preset los lleva sin valor hasta que lo escribas. "
           "«"_s
            + m_source + u"» no se añade a sus repositorios y nada se aplica hasta que lo apliques tú."_s;
}

bool PresetFromRepositoryViewModel::canCreate() const
{
    if (!m_capture || m_step != Step::checklist)
        return false;
    for (const CapturedPart &part : m_capture->parts) {
        if (part.canTake() && m_checked.contains(part.key))
            return true;
    }
    return false;
}

QString PresetFromRepositoryViewModel::candidateTitle() const
{
    const std::optional<QString> candidate = manualCandidate();
    return candidate ? u"Leer «"_s + *candidate + u"»"_s : QString();
}

QString PresetFromRepositoryViewModel::candidateFooter() const
{
    return u"El repositorio no está en la lista, pero puedes leerlo si el token tiene acceso."_s;
}

void PresetFromRepositoryViewModel::choose(const QString &fullName)
{
    // The trimmed name goes both to m_source and to read(), which later compares the two to
    // recognise its own result.
    const QString name = fullName.trimmed();
    if (!m_reader || name.isEmpty())
        return;
    m_source = name;
    m_readFailure.clear();
    m_capture.reset();
    m_checked.clear();
    setStep(Step::reading);
    updateParts();
    read(name);
}

// The name is taken by value because the coroutine outlives the call that started it.
QCoro::Task<> PresetFromRepositoryViewModel::read(QString fullName)
{
    const QPointer<PresetFromRepositoryViewModel> guard(this);
    PresetCapture *reader = m_reader.get();
    std::optional<SourceCapture> capture = co_await reader->read(fullName);
    // Dropped: the screen went, or another repository was chosen.
    if (!guard || m_source != fullName || m_step != Step::reading)
        co_return;
    if (!capture) {
        // The step stays at reading; the failure text is what lets canPickAgain() offer the way
        // back when no repository was preset.
        if (!reader->isReading()) { // never started: there is no connection to read through
            m_readFailure = u"No hay conexión con GitHub: conecta la cuenta en Ajustes."_s;
            Q_EMIT stepChanged();
        }
        co_return;
    }
    m_capture = std::move(capture);
    // Everything that can be taken starts checked: if secrets can and pages can't, m_checked holds
    // only secrets.
    for (const CapturedPart &part : m_capture->parts) {
        if (part.canTake())
            m_checked.insert(part.key);
    }
    setStep(Step::checklist);
    updateParts();
}

void PresetFromRepositoryViewModel::setChecked(const QString &key, bool checked)
{
    if (checked == m_checked.contains(key))
        return;
    if (checked)
        m_checked.insert(key);
    else
        m_checked.remove(key);
    updateParts();
}

void PresetFromRepositoryViewModel::create()
{
    // canCreate() also guarantees that m_capture has a value before it is dereferenced below.
    if (!canCreate() || !state())
        return;
    const QUuid id = state()->addPreset(PresetCapture::preset(*m_capture, m_checked));
    navigation()->openPreset(id);
    Q_EMIT created();
}

void PresetFromRepositoryViewModel::pickAgain()
{
    if (!canPickAgain())
        return;
    if (m_reader)
        m_reader->cancel();
    m_capture.reset();
    m_checked.clear();
    m_readFailure.clear();
    // Leaving the reading step also makes read() drop a result that still arrives late.
    setStep(Step::pick);
    updateParts();
}

void PresetFromRepositoryViewModel::cancel()
{
    if (m_reader)
        m_reader->cancel();
    m_ticker.stop();
}

} // namespace talvora
