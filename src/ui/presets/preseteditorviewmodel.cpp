#include "preseteditorviewmodel.h"

#include "ui/presets/importenvviewmodel.h"
#include "ui/presets/presetlistviewmodel.h"
#include "ui/components/pullrequestsettings.h"
#include "ui/components/relativetime.h"
#include "ui/presets/secreteditorviewmodel.h"

#include "model/device.h"
#include "model/envimport.h"
#include "model/secretnames.h"

#include <QPointer>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace talvora {

// ---------------------------------------------------------------------------
// Rows

namespace {

// User-perceived characters, counted up to `limit`.
qsizetype characterCount(const QString &text, qsizetype limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (count < limit && finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString canonicalName(const QString &normalized)
{
    return normalized.normalized(QString::NormalizationForm_C);
}

} // namespace

QString SecretRow::valueDetail(const QString &value)
{
    if (value.isEmpty())
        return QStringLiteral("Valor vacío");
    if (!value.contains(QLatin1Char('\n')))
        return QString(characterCount(value, 12), QChar(0x2022));
    return QStringLiteral("Multilínea · %1 líneas").arg(valueLineCount(value));
}

SecretRow SecretRow::make(const SecretItem &item, bool duplicate)
{
    SecretRow row;
    row.id = item.id;
    row.unnamed = item.name.isEmpty();
    row.title = row.unnamed ? unnamedText : normalizedName(item);
    row.detail = valueDetail(item.value);
    if (const auto problem = nameProblem(item))
        row.warning = *problem;
    else if (duplicate)
        row.warning = QStringLiteral("Nombre duplicado.");
    return row;
}

SecretRow SecretRow::make(const VariableItem &item, bool duplicate)
{
    SecretRow row = make(SecretItem{item.id, item.name, {}}, duplicate);
    // One line however many the value has.
    row.detail = item.value.isEmpty() ? QStringLiteral("Valor vacío")
                                      : QString(item.value).replace(QLatin1Char('\n'), QStringLiteral(" ↵ "));
    return row;
}

namespace {

// Rows of items with the duplicates among them marked.
template<typename Item>
QList<SecretRow> rowsOf(const QList<Item> &items)
{
    QHash<QString, int> counts;
    QStringList keys;
    keys.reserve(items.size());
    for (const Item &item : items) {
        const QString normalized = normalizedName(item);
        keys.append(normalized.isEmpty() ? QString() : canonicalName(normalized));
        if (!keys.last().isEmpty())
            ++counts[keys.last()];
    }
    QList<SecretRow> rows;
    rows.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        rows.append(SecretRow::make(items[i], !keys[i].isEmpty() && counts.value(keys[i]) > 1));
    return rows;
}

} // namespace

void SecretRowsModel::setSecrets(const QList<SecretItem> &secrets)
{
    syncRows(m_rows, rowsOf(secrets), [](const SecretRow &row) { return row.id; });
}

void SecretRowsModel::setVariables(const QList<VariableItem> &variables)
{
    syncRows(m_rows, rowsOf(variables), [](const SecretRow &row) { return row.id; });
}

int SecretRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SecretRowsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SecretRow &row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole: return row.title;
    case SecretIdRole: return uuidText(row.id);
    case UnnamedRole: return row.unnamed;
    case DetailRole: return row.detail;
    case HasWarningRole: return row.warning.has_value();
    case WarningTextRole: return row.warning.value_or(QString());
    default: return {};
    }
}

QHash<int, QByteArray> SecretRowsModel::roleNames() const
{
    return {
            {SecretIdRole, "secretId"}, {TitleRole, "title"},           {UnnamedRole, "unnamed"},
            {DetailRole, "detail"},     {HasWarningRole, "hasWarning"}, {WarningTextRole, "warningText"},
    };
}

void RepositoryRowsModel::setRepositories(const QStringList &names, const QHash<QString, bool> &privateByName)
{
    QList<Row> rows;
    rows.reserve(names.size());
    for (const QString &name : names) {
        const bool isPrivate = privateByName.value(name.toCaseFolded(), false);
        rows.append({name, isPrivate ? QStringLiteral("lock") : QStringLiteral("arrow.turn.down.right")});
    }
    syncRows(m_rows, rows, [](const Row &row) { return row.fullName; });
}

int RepositoryRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RepositoryRowsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case FullNameRole: return row.fullName;
    case SymbolRole: return row.symbol;
    default: return {};
    }
}

QHash<int, QByteArray> RepositoryRowsModel::roleNames() const
{
    return {{FullNameRole, "fullName"}, {SymbolRole, "symbol"}};
}

// ---------------------------------------------------------------------------
// PresetEditorViewModel

PresetEditorViewModel::PresetEditorViewModel(QObject *parent) : ViewModel(parent)
{
    // "Último envío hace …" moves on even when nothing else changes.
    m_clockTimer.setInterval(30'000);
    connect(&m_clockTimer, &QTimer::timeout, this, &PresetEditorViewModel::statusChanged);
    // The quota sentence follows the quota while the confirmation is open.
    connect(this, &PresetEditorViewModel::presetChanged, this, &PresetEditorViewModel::confirmMessageChanged);
    connect(&m_clockTimer, &QTimer::timeout, this, &PresetEditorViewModel::confirmMessageChanged);
    m_formRows.appendModel(&m_repositoryRows, QStringLiteral("repository"));
    m_formRows.appendRow(QStringLiteral("destination"));
    m_formRows.appendModel(&m_secretRows, QStringLiteral("secret"));
    m_formRows.appendRow(QStringLiteral("variables"));
    m_formRows.appendModel(&m_variableRows, QStringLiteral("variable"));
}

void PresetEditorViewModel::attach()
{
    AppState *s = state();
    connect(s, &AppState::secretSetsChanged, this, &PresetEditorViewModel::refresh);
    connect(s, &AppState::repositoriesChanged, this, &PresetEditorViewModel::refreshCatalogue);
    connect(engine(), &UploadEngine::isUploadingChanged, this, &PresetEditorViewModel::refresh);
    connect(s, &AppState::apiQuotaChanged, this, &PresetEditorViewModel::confirmMessageChanged);
    connect(&s->previewEngine(), &PreviewEngine::previewChanged, this, &PresetEditorViewModel::confirmMessageChanged);
    m_clockTimer.start();
    refreshCatalogue();
    refresh(); // the identifier may have come first
}

QString PresetEditorViewModel::setId() const
{
    return m_id.isNull() ? QString() : uuidText(m_id);
}

void PresetEditorViewModel::setSetId(const QString &id)
{
    setPresetId(uuidFromText(id).value_or(QUuid()));
}

void PresetEditorViewModel::setPresetId(const QUuid &id)
{
    if (m_id == id)
        return;
    m_id = id;
    Q_EMIT setIdChanged();
    refresh();
}

void PresetEditorViewModel::refreshCatalogue()
{
    m_privateByName.clear();
    if (AppState *s = state()) {
        for (const Repository &repository : s->repositories()) {
            bool &isPrivate = m_privateByName[repository.fullName.toCaseFolded()];
            isPrivate = isPrivate || repository.isPrivate;
        }
    }
    m_repositoryRows.setRepositories(m_preset.repositories, m_privateByName);
}

void PresetEditorViewModel::refresh()
{
    m_preset = state() ? state()->preset(m_id) : SecretSet{};
    m_problems = problems(m_preset);
    m_secretRows.setSecrets(m_preset.secrets);
    m_variableRows.setVariables(m_preset.variables);
    m_repositoryRows.setRepositories(m_preset.repositories, m_privateByName);
    if (isOrganization())
        loadOrganizations();
    // A destination without variables (Dependabot, Codespaces) ends an open variable edit.
    if (m_editingVariable && !variablesEnabled()) {
        m_editingVariable.reset();
        Q_EMIT editingVariableChanged();
    }
    Q_EMIT presetChanged();
    Q_EMIT confirmMessageChanged();
    Q_EMIT statusChanged();
    const bool can = canApply();
    if (can != m_canApply) {
        m_canApply = can;
        Q_EMIT canApplyChanged();
    }
}

SecretSet PresetEditorViewModel::preset() const
{
    return m_preset;
}

bool PresetEditorViewModel::exists() const
{
    return state() && !m_id.isNull() && state()->hasPreset(m_id);
}

void PresetEditorViewModel::edit(const std::function<void(SecretSet &)> &change)
{
    if (!exists())
        return;
    SecretSet next = state()->preset(m_id);
    change(next);
    state()->setPreset(m_id, next);
}

QString PresetEditorViewModel::title() const
{
    return SetRowsModel::title(m_preset);
}

void PresetEditorViewModel::setName(const QString &name)
{
    edit([&](SecretSet &set) { set.name = name; });
}

QString PresetEditorViewModel::repositoriesValue() const
{
    return m_preset.repositories.isEmpty() ? QStringLiteral("Ninguno") : QString::number(m_preset.repositories.size());
}

namespace {

// The first entry of the pickers that may leave the repositories as they are.
const QString unchangedText = QStringLiteral("No cambiar");

QVariantMap pickerOption(const QString &text, const QString &icon = QString())
{
    return {{QStringLiteral("text"), text}, {QStringLiteral("icon"), icon}};
}

} // namespace

QVariantList PresetEditorViewModel::targetOptions()
{
    QVariantList options;
    for (const SecretTarget target : allSecretTargets)
        options.append(pickerOption(targetName(target), SetRowsModel::badgeSymbol(target)));
    return options;
}

QVariantList PresetEditorViewModel::creationPolicyOptions()
{
    QVariantList options;
    for (const PullRequestCreationPolicy policy : allPullRequestCreationPolicies)
        options.append(pickerOption(creationPolicyName(policy)));
    return options;
}

QVariantList PresetEditorViewModel::deleteBranchOptions()
{
    return {pickerOption(unchangedText), pickerOption(QStringLiteral("Activar")),
            pickerOption(QStringLiteral("Desactivar"))};
}

QVariantList PresetEditorViewModel::pagesSourceOptions()
{
    QVariantList options{pickerOption(unchangedText)};
    for (const PagesBuildType type : allPagesBuildTypes)
        options.append(pickerOption(buildTypeName(type)));
    return options;
}

int PresetEditorViewModel::target() const
{
    const auto found = std::find(allSecretTargets.cbegin(), allSecretTargets.cend(), m_preset.target);
    return int(found - allSecretTargets.cbegin());
}

void PresetEditorViewModel::setTarget(int index)
{
    if (index < 0 || index >= int(allSecretTargets.size()))
        return;
    edit([&](SecretSet &set) { set.target = allSecretTargets[size_t(index)]; });
}

bool PresetEditorViewModel::isEnvironment() const
{
    return m_preset.target == SecretTarget::environment;
}

void PresetEditorViewModel::setEnvironment(const QString &environment)
{
    edit([&](SecretSet &set) { set.environment = environment; });
}

QString PresetEditorViewModel::destinationFooter() const
{
    if (isOrganization() && onlyPresetRepositories())
        return QStringLiteral("Los secretos se guardan una vez en la organización, visibles solo para los repositorios "
                              "del preset: los demás repositorios que tenían acceso lo pierden, y la confirmación los "
                              "nombra antes. No tiene efecto en un secreto visible para todos los repositorios o para "
                              "los privados: su visibilidad se mantiene.");
    if (isOrganization())
        return QStringLiteral("Los secretos se guardan una vez en la organización, visibles para los repositorios del "
                              "preset. Su visibilidad y los repositorios que ya tenían acceso se mantienen.");
    return isEnvironment() ? QStringLiteral("Si el entorno no existe en algún repositorio, se creará al enviar.")
                           : QStringLiteral("Los secretos se envían a todos los repositorios seleccionados.");
}

QString PresetEditorViewModel::valuesStorageNote() const
{
    return isOrganization() ? device::texts().organizationValuesStorageNote : device::texts().valuesStorageNote;
}

QString PresetEditorViewModel::secretsHeader() const
{
    return QStringLiteral("Secretos (%1)").arg(m_preset.secrets.size());
}

QString PresetEditorViewModel::variablesHeader() const
{
    return QStringLiteral("Variables (%1)").arg(m_preset.variables.size());
}

bool PresetEditorViewModel::variablesEnabled() const
{
    return supportsVariables(m_preset);
}

QString PresetEditorViewModel::variablesFooter() const
{
    if (!variablesEnabled())
        return QStringLiteral("Las variables solo existen para Actions y entornos.");
    if (isOrganization())
        return QStringLiteral("Valores en claro, legibles en GitHub. Se guardan una vez en la organización, visibles "
                              "para los repositorios del preset.");
    return QStringLiteral("Valores en claro, legibles en GitHub. Se crean o se actualizan en cada repositorio.");
}

bool PresetEditorViewModel::pullRequestsEnabled() const
{
    return m_preset.repositorySettings.has_value();
}

void PresetEditorViewModel::setPullRequestsEnabled(bool enabled)
{
    if (enabled == pullRequestsEnabled())
        return;
    edit([&](SecretSet &set) {
        if (enabled)
            set.repositorySettings = RepositorySettings::presetDefault();
        else
            set.repositorySettings.reset();
    });
}

int PresetEditorViewModel::creationPolicy() const
{
    if (!m_preset.repositorySettings || !m_preset.repositorySettings->pullRequestCreationPolicy)
        return -1;
    const auto policy = *m_preset.repositorySettings->pullRequestCreationPolicy;
    const auto found =
            std::find(allPullRequestCreationPolicies.cbegin(), allPullRequestCreationPolicies.cend(), policy);
    return int(found - allPullRequestCreationPolicies.cbegin());
}

void PresetEditorViewModel::setCreationPolicy(int index)
{
    if (index < 0 || index >= int(allPullRequestCreationPolicies.size()))
        return;
    edit([&](SecretSet &set) {
        if (set.repositorySettings)
            set.repositorySettings->pullRequestCreationPolicy = allPullRequestCreationPolicies[size_t(index)];
    });
}

bool PresetEditorViewModel::allowMergeCommit() const
{
    return m_preset.repositorySettings && m_preset.repositorySettings->allowMergeCommit;
}

void PresetEditorViewModel::setAllowMergeCommit(bool allow)
{
    edit([&](SecretSet &set) {
        if (set.repositorySettings)
            set.repositorySettings->allowMergeCommit = allow;
    });
}

bool PresetEditorViewModel::allowSquashMerge() const
{
    return m_preset.repositorySettings && m_preset.repositorySettings->allowSquashMerge;
}

void PresetEditorViewModel::setAllowSquashMerge(bool allow)
{
    edit([&](SecretSet &set) {
        if (set.repositorySettings)
            set.repositorySettings->allowSquashMerge = allow;
    });
}

bool PresetEditorViewModel::allowRebaseMerge() const
{
    return m_preset.repositorySettings && m_preset.repositorySettings->allowRebaseMerge;
}

void PresetEditorViewModel::setAllowRebaseMerge(bool allow)
{
    edit([&](SecretSet &set) {
        if (set.repositorySettings)
            set.repositorySettings->allowRebaseMerge = allow;
    });
}

int PresetEditorViewModel::deleteBranchOnMerge() const
{
    if (!m_preset.repositorySettings || !m_preset.repositorySettings->deleteBranchOnMerge)
        return 0;
    return *m_preset.repositorySettings->deleteBranchOnMerge ? 1 : 2;
}

void PresetEditorViewModel::setDeleteBranchOnMerge(int index)
{
    if (index < 0 || index > 2)
        return;
    edit([&](SecretSet &set) {
        if (!set.repositorySettings)
            return;
        if (index == 0)
            set.repositorySettings->deleteBranchOnMerge.reset();
        else
            set.repositorySettings->deleteBranchOnMerge = index == 1;
    });
}

bool PresetEditorViewModel::pullRequestsFooterIsError() const
{
    const auto &settings = m_preset.repositorySettings;
    return settings && !hasMergeMethod(*settings);
}

QString PresetEditorViewModel::pullRequestsFooter() const
{
    if (pullRequestsFooterIsError())
        return noMergeMethodMessage;
    if (!m_preset.repositorySettings)
        return QStringLiteral("Desactivado: no se cambian los ajustes de pull requests de los repositorios.");
    return QStringLiteral(
            "Se aplican a todos los repositorios del preset. «Solo colaboradores» limita la creación de "
            "pull requests a quien tiene permiso de escritura. Requiere ser administrador del repositorio.");
}

int PresetEditorViewModel::pagesSource() const
{
    if (!m_preset.pages)
        return 0;
    return m_preset.pages->buildType == PagesBuildType::legacy ? 1 : 2;
}

void PresetEditorViewModel::setPagesSource(int index)
{
    if (index < 0 || index > 2 || index == pagesSource())
        return;
    edit([&](SecretSet &set) {
        if (index == 0) {
            set.pages.reset();
            return;
        }
        if (!set.pages)
            set.pages = PagesSettings{};
        set.pages->buildType = index == 1 ? PagesBuildType::legacy : PagesBuildType::workflow;
    });
}

bool PresetEditorViewModel::showPagesBranch() const
{
    return m_preset.pages && m_preset.pages->buildType == PagesBuildType::legacy;
}

QString PresetEditorViewModel::pagesBranch() const
{
    return m_preset.pages ? m_preset.pages->branch : QString();
}

void PresetEditorViewModel::setPagesBranch(const QString &branch)
{
    edit([&](SecretSet &set) {
        if (set.pages)
            set.pages->branch = branch;
    });
}

int PresetEditorViewModel::pagesFolder() const
{
    if (!m_preset.pages)
        return -1;
    if (m_preset.pages->path == QLatin1String("/"))
        return 0;
    if (m_preset.pages->path == QLatin1String("/docs"))
        return 1;
    return -1;
}

void PresetEditorViewModel::setPagesFolder(int index)
{
    if (index < 0 || index > 1)
        return;
    edit([&](SecretSet &set) {
        if (set.pages)
            set.pages->path = index == 0 ? QStringLiteral("/") : QStringLiteral("/docs");
    });
}

QString PresetEditorViewModel::pagesFooter() const
{
    if (!m_preset.pages)
        return QStringLiteral("No se cambia la configuración de GitHub Pages de los repositorios.");
    if (m_preset.pages->buildType == PagesBuildType::legacy)
        return QStringLiteral("Los repositorios publicarán Pages desde la rama y carpeta indicadas (vacío = rama por "
                              "defecto de cada uno). Si la rama no existe, se crea desde el último commit de main. Si "
                              "Pages no está activado, se activa.");
    return QStringLiteral("Los repositorios publicarán Pages con un workflow de GitHub Actions. Si Pages no "
                          "está activado, se activa.");
}

PresetEditorViewModel::StatusKind PresetEditorViewModel::statusKind() const
{
    if (!m_problems.isEmpty())
        return Problems;
    return m_preset.lastSentAt ? LastSent : NoStatus;
}

QString PresetEditorViewModel::statusText() const
{
    const QStringList &list = m_problems;
    if (!list.isEmpty()) {
        QString text = list.first();
        if (list.size() > 1)
            text += QStringLiteral(" (+%1)").arg(list.size() - 1);
        return text;
    }
    if (m_preset.lastSentAt) {
        const QDateTime now = services() ? services()->clock().now() : QDateTime::currentDateTimeUtc();
        return QStringLiteral("Último envío ") + relativeTimeText(*m_preset.lastSentAt, now);
    }
    return {};
}

QString PresetEditorViewModel::applyTitle() const
{
    const qsizetype count = m_preset.repositories.size();
    return count < 2 ? QStringLiteral("Aplicar preset") : QStringLiteral("Aplicar a %1 repositorios").arg(count);
}

bool PresetEditorViewModel::canApply() const
{
    return exists() && m_problems.isEmpty() && !engine()->isUploading();
}

void PresetEditorViewModel::setConfirmSend(bool shown)
{
    if (m_confirmSend == shown)
        return;
    m_confirmSend = shown;
    if (shown)
        readLosingAccess();
    Q_EMIT confirmSendChanged();
    if (shown)
        Q_EMIT confirmMessageChanged(); // a preview may have grown stale meanwhile
}

QString PresetEditorViewModel::confirmTitle() const
{
    const QString where = m_preset.repositories.size() == 1
            ? m_preset.repositories.first()
            : QString::number(m_preset.repositories.size()) + QStringLiteral(" repositorios");
    return QStringLiteral("¿Aplicar «") + SetRowsModel::title(m_preset) + QStringLiteral("» a ") + where
            + QStringLiteral("?");
}

// "Se crearán 2 secretos y se actualizará 1.", in the singular where a count is one.
static QString createdUpdatedText(int created, int updated, const QString &one, const QString &many)
{
    return (created == 1 ? QStringLiteral(" Se creará 1 ") + one
                         : QStringLiteral(" Se crearán ") + QString::number(created) + u' ' + many)
            + (updated == 1 ? QStringLiteral(" y se actualizará 1.")
                            : QStringLiteral(" y se actualizarán ") + QString::number(updated) + u'.');
}

QString PresetEditorViewModel::confirmMessage() const
{
    QString message = QStringLiteral("Se aplicará: ") + summary(m_preset) + QStringLiteral(".");
    // A recent read of this very preset says what will happen instead of what may.
    const std::optional<PreviewCounts> counts =
            state() ? state()->previewEngine().confirmationCounts(m_preset) : std::nullopt;
    if (!m_preset.secrets.isEmpty() && counts) {
        message += createdUpdatedText(counts->willCreate, counts->willUpdate, QStringLiteral("secreto"),
                                      QStringLiteral("secretos"));
    } else if (!m_preset.secrets.isEmpty()) {
        message += QStringLiteral(" Los secretos que ya existan con el mismo nombre se sobrescribirán.");
    }
    if (!appliedVariables(m_preset).isEmpty() && counts) {
        message += createdUpdatedText(counts->variablesToCreate, counts->variablesToChange, QStringLiteral("variable"),
                                      QStringLiteral("variables"));
    }
    if (const QString organization = organizationConfirmText(); !organization.isEmpty())
        message += u' ' + organization;
    // Warns before a run that the remaining API quota would not cover.
    if (state()) {
        if (const QString notice = engine()->quotaNotice(state()->preset(m_preset.id), state()->apiQuota());
            !notice.isEmpty())
            message += u' ' + notice;
    }
    return message;
}

void PresetEditorViewModel::setShowProblems(bool shown)
{
    if (m_showProblems == shown)
        return;
    m_showProblems = shown;
    Q_EMIT showProblemsChanged();
}

QString PresetEditorViewModel::problemsMessage() const
{
    QStringList lines;
    for (const QString &problem : m_problems)
        lines.append(QStringLiteral("• ") + problem);
    return lines.join(QLatin1Char('\n'));
}

void PresetEditorViewModel::setShowImport(bool shown)
{
    if (m_showImport == shown)
        return;
    m_showImport = shown;
    Q_EMIT showImportChanged();
}

void PresetEditorViewModel::addSecret()
{
    m_editing = SecretItem{};
    Q_EMIT editingChanged();
}

void PresetEditorViewModel::editSecret(const QString &secretId)
{
    const auto id = uuidFromText(secretId);
    if (!id)
        return;
    for (const SecretItem &item : m_preset.secrets) {
        if (item.id == *id) {
            m_editing = item;
            Q_EMIT editingChanged();
            return;
        }
    }
}

void PresetEditorViewModel::closeSecretEditor()
{
    if (!m_editing)
        return;
    m_editing.reset();
    Q_EMIT editingChanged();
}

void PresetEditorViewModel::removeSecret(const QString &secretId)
{
    const auto id = uuidFromText(secretId);
    if (!id)
        return;
    edit([&](SecretSet &set) {
        const auto found = std::find_if(set.secrets.begin(), set.secrets.end(),
                                        [&](const SecretItem &item) { return item.id == *id; });
        if (found != set.secrets.end())
            set.secrets.erase(found);
    });
}

void PresetEditorViewModel::addVariable()
{
    if (!variablesEnabled())
        return;
    m_editingVariable = VariableItem{};
    Q_EMIT editingVariableChanged();
}

void PresetEditorViewModel::editVariable(const QString &variableId)
{
    const auto id = uuidFromText(variableId);
    if (!id || !variablesEnabled())
        return;
    for (const VariableItem &item : m_preset.variables) {
        if (item.id == *id) {
            m_editingVariable = item;
            Q_EMIT editingVariableChanged();
            return;
        }
    }
}

void PresetEditorViewModel::closeVariableEditor()
{
    if (!m_editingVariable)
        return;
    m_editingVariable.reset();
    Q_EMIT editingVariableChanged();
}

void PresetEditorViewModel::removeVariable(const QString &variableId)
{
    const auto id = uuidFromText(variableId);
    if (!id)
        return;
    edit([&](SecretSet &set) { set.variables.removeIf([&](const VariableItem &item) { return item.id == *id; }); });
}

void PresetEditorViewModel::prepareVariableEditor(VariableEditorViewModel *editor)
{
    if (!editor || !m_editingVariable)
        return;
    const VariableItem &item = *m_editingVariable;
    bool isNew = true;
    QSet<QString> otherNames;
    for (const VariableItem &variable : m_preset.variables) {
        if (variable.id == item.id)
            isNew = false;
        else
            otherNames.insert(normalizedName(variable));
    }
    editor->start(item, isNew, otherNames, [self = QPointer(this)](const VariableItem &saved) {
        if (self)
            self->saveVariable(saved);
    });
}

void PresetEditorViewModel::saveVariable(const VariableItem &item)
{
    edit([&](SecretSet &set) {
        const auto found = std::find_if(set.variables.begin(), set.variables.end(),
                                        [&](const VariableItem &variable) { return variable.id == item.id; });
        if (found != set.variables.end())
            *found = item;
        else
            set.variables.append(item);
    });
}

void PresetEditorViewModel::importVariables(const QList<SecretItem> &items)
{
    edit([&](SecretSet &set) { mergeImportedVariables(set, items); });
}

void PresetEditorViewModel::removeRepository(const QString &fullName)
{
    edit([&](SecretSet &set) { set.repositories.removeAll(fullName); });
}

void PresetEditorViewModel::duplicate()
{
    if (exists())
        state()->duplicateSet(m_id);
}

void PresetEditorViewModel::openRepositories()
{
    if (!exists())
        return;
    QList<Route> path = navigation()->path();
    path.append(Route::repositories(m_id));
    navigation()->setPath(path);
}

bool PresetEditorViewModel::canCheckOnGitHub() const
{
    // Only what could be applied is read.
    return exists() && m_problems.isEmpty();
}

void PresetEditorViewModel::checkOnGitHub()
{
    if (!canCheckOnGitHub())
        return;
    QList<Route> path = navigation()->path();
    path.append(Route::githubStatus(m_id));
    navigation()->setPath(path);
}

void PresetEditorViewModel::requestApply()
{
    if (canApply())
        setConfirmSend(true);
}

void PresetEditorViewModel::confirmApply()
{
    // Exact mode: nobody may be dropped before the confirmation named them.
    if (m_accessCheck == AccessCheck::checking)
        return;
    setConfirmSend(false);
    if (!canApply())
        return;
    // Exact mode drops only the repositories this confirmation named; after a
    // failed check, nobody ("Aplicar sin quitar nada").
    ApprovedRemovals approved;
    if (m_accessCheck == AccessCheck::done) {
        for (auto it = m_losingAccess.cbegin(); it != m_losingAccess.cend(); ++it) {
            for (const Repository &repository : it.value())
                approved[it.key()].insert(repository.id);
        }
    }
    engine()->approveOrganizationRemovals(m_id, approved);
    if (canApply())
        engine()->start(m_id); // runs on by itself; the progress sheet follows the state
}

void PresetEditorViewModel::prepareSecretEditor(SecretEditorViewModel *editor)
{
    if (!editor || !m_editing)
        return;
    const SecretItem &item = *m_editing;
    bool isNew = true;
    QSet<QString> otherNames;
    for (const SecretItem &secret : m_preset.secrets) {
        if (secret.id == item.id)
            isNew = false;
        else
            otherNames.insert(normalizedName(secret));
    }
    editor->start(item, item, isNew, otherNames, [self = QPointer(this)](const SecretItem &saved) {
        if (self)
            self->saveSecret(saved);
    });
}

void PresetEditorViewModel::prepareImport(ImportEnvViewModel *importer)
{
    if (!importer)
        return;
    importer->setOnImport([self = QPointer(this)](const QList<SecretItem> &items) {
        if (self)
            self->importSecrets(items);
    });
    if (variablesEnabled()) {
        importer->setOnImportVariables([self = QPointer(this)](const QList<SecretItem> &items) {
            if (self)
                self->importVariables(items);
        });
    }
}

void PresetEditorViewModel::saveSecret(const SecretItem &item)
{
    edit([&](SecretSet &set) {
        const auto found = std::find_if(set.secrets.begin(), set.secrets.end(),
                                        [&](const SecretItem &secret) { return secret.id == item.id; });
        if (found != set.secrets.end())
            *found = item;
        else
            set.secrets.append(item);
    });
}

void PresetEditorViewModel::importSecrets(const QList<SecretItem> &items)
{
    edit([&](SecretSet &set) { mergeImportedSecrets(set, items); });
}

} // namespace talvora
