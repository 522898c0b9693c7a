/*
 * Turns a preset's variables into result lines, a preview and the writes for one repository or its
 * environment. `read` lists what GitHub holds and hands it to `previewLines`, which only compares.
 * `apply` does not read first: it updates, and creates after a 404. Both take names from
 * `normalizedName`, and `apply` reports by the variable ids that `lines` put into the run, so
 * those lines must be there before it starts.
 */
#include "app/sections/variables/variablessection.h"

#include "app/sections/organization/organizationplan.h"

#include "github/githuberror.h"
#include "model/error.h"
#include "model/secretnames.h"

#include <algorithm>

namespace talvora {

using Status = UploadResult::Status;
using State = PreviewLine::State;

namespace {

// Variables live in the repository, or in the preset's environment.
std::optional<QString> where(const ApplyScope &scope)
{
    // An empty result addresses the repository itself.
    return scope.preset.target == SecretTarget::environment ? std::optional(scope.environment) : std::nullopt;
}

} // namespace

// Where this is false the engine adds no lines for the section, counts no requests and does not
// apply it.
bool VariablesSection::isUsed(const SecretSet &preset) const
{
    // An organization preset keeps its variables in the organization.
    return !appliedVariables(preset).isEmpty() && !isOrganizationPreset(preset);
}

QList<UploadResult> VariablesSection::lines(const SecretSet &preset) const
{
    QList<UploadResult> lines;
    for (const VariableItem &variable : appliedVariables(preset))
        lines.append(
                UploadResult{variable.id, normalizedName(variable), Status::pending(), UploadResult::Item::variable});
    return lines;
}

int VariablesSection::estimatedRequests(const SecretSet &preset) const
{
    // This counts the usual case. A variable that GitHub lacks takes two requests, the refused
    // update and the create, and three when the create meets a 409.
    return int(appliedVariables(preset).size()); // one update each
}

QCoro::Task<> VariablesSection::read(ReadScope &scope) const
{
    QList<VariableEntry> existing;
    // A missing environment holds nothing, so no request is made and the preset's variables
    // preview as willCreate.
    if (!scope.environmentMissing) {
        const std::optional<QString> environment =
                scope.preset.target == SecretTarget::environment ? std::optional(scope.environment) : std::nullopt;
        existing = co_await scope.client.listVariables(scope.repository, environment);
    }
    scope.result.lines.append(previewLines(scope.preset, existing));
}

// One variable's failure stays on its own line and the loop goes on. False means that the engine
// is gone or the run has stopped, and the caller then applies no further section.
QCoro::Task<bool> VariablesSection::apply(ApplyScope &scope) const
{
    GitHubClient &client = scope.client;
    const std::optional<QString> environment = where(scope);
    for (const VariableItem &variable : appliedVariables(scope.preset)) {
        scope.setLine(variable.id, Status::running());
        const QString name = normalizedName(variable);
        Status outcome = Status::updated();
        try {
            // Most runs find the variable there already: one request instead of a read and a write.
            bool missing = false;
            try {
                co_await client.updateVariable(scope.repository, environment, name, variable.value);
            } catch (const GitHubError &error) {
                // Only a 404 leads to a create; other errors go on to the outer handler and fail
                // the line.
                if (error.statusCode() != 404)
                    throw;
                // The language allows no co_await inside a handler, so the 404 is only noted here
                // and the create is sent after it.
                missing = true;
            }
            if (missing) {
                // A run stopped meanwhile keeps it back, which fails the line.
                try {
                    co_await client.createVariable(scope.repository, environment, name, variable.value);
                    outcome = Status::created();
                } catch (const GitHubError &error) {
                    if (error.statusCode() != 409)
                        throw;
                    missing = false; // created meanwhile by someone else: updated after all
                }
                // After a 409 the sequence is update (404), create (409), update. `outcome` was
                // not touched by the refused create, so the line ends as updated, not created.
                if (!missing)
                    co_await client.updateVariable(scope.repository, environment, name, variable.value);
            }
        } catch (...) {
            outcome = Status::failed(currentErrorText());
        }
        // The order matters: without the engine there is no line to set, whereas after a stop the
        // answer already received is still recorded before the section ends.
        if (scope.gone())
            co_return false;
        scope.setLine(variable.id, outcome);
        if (scope.stopped())
            co_return false;
    }
    co_return true;
}

// The arguments are taken by value because the coroutine can still be suspended when the caller's
// own objects have gone.
QCoro::Task<bool> VariablesSection::remove(GitHubClient client, QString repository, SecretTarget target,
                                           QString environment, QString name)
{
    // Variables exist for Actions and environments only.
    if (target == SecretTarget::actions)
        co_return co_await client.deleteVariable(std::move(repository), std::nullopt, std::move(name));
    if (target == SecretTarget::environment)
        co_return co_await client.deleteVariable(std::move(repository), std::move(environment), std::move(name));
    // Thrown inside a coroutine, this reaches the caller when it awaits the task.
    throw Error(cannotRemoveText);
}

QList<PreviewLine> VariablesSection::previewLines(const SecretSet &preset, const QList<VariableEntry> &existing)
{
    QList<PreviewLine> lines;
    QStringList presetNames;
    const auto named = [&](const QString &name) {
        return std::any_of(presetNames.cbegin(), presetNames.cend(),
                           [&](const QString &other) { return sameSecretName(other, name); });
    };
    for (const VariableItem &variable : appliedVariables(preset)) {
        const QString name = normalizedName(variable);
        // The first of equal names wins: FOO=1 followed by FOO=2 previews as one line with the
        // value 1.
        if (name.isEmpty() || named(name))
            continue;
        presetNames.append(name);
        const auto found = std::find_if(existing.cbegin(), existing.cend(), [&](const VariableEntry &entry) {
            // GitHub's spelling is upper-cased before the comparison, so a held `Api_Url` is
            // looked up as `API_URL`.
            return sameSecretName(entry.name.toUpper(), name);
        });
        if (found == existing.cend()) {
            lines.append(PreviewLine{
                    PreviewLine::Kind::variable, name, State::willCreate, std::nullopt, {}, variable.value});
            continue;
        }
        // The line carries the held value and then the wanted one: held "a" and wanted "b" gives
        // willChange with both.
        const State state = found->value == variable.value ? State::unchanged : State::willChange;
        lines.append(
                PreviewLine{PreviewLine::Kind::variable, name, state, found->updatedAt, found->value, variable.value});
    }
    // This has to follow the first loop, because `named` knows the preset's names only once that
    // loop has collected them. These lines keep GitHub's own spelling.
    for (const VariableEntry &entry : existing) {
        if (!named(entry.name.toUpper()))
            lines.append(PreviewLine{
                    PreviewLine::Kind::variable, entry.name, State::notInPreset, entry.updatedAt, entry.value, {}});
    }
    return lines;
}

} // namespace talvora
