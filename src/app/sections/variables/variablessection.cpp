/*
 * Compares a preset's variables with what GitHub lists, then either previews the differences or
 * writes them. Both ways start from a single listing of the repository or its environment and
 * match the upper-cased listed name against the preset's normalized one. Reading hands that
 * listing to previewLines(), while applying walks the variables in turn and reports each through
 * the scope. As the run can end at any suspension, apply() asks the scope again after its
 * requests.
 */
#include "app/sections/variables/variablessection.h"

#include "app/journal/restore.h"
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
    // No value means the repository itself, which is how the client calls below tell the two
    // places apart.
    return scope.preset.target == SecretTarget::environment ? std::optional(scope.environment) : std::nullopt;
}

} // namespace

bool VariablesSection::isUsed(const SecretSet &preset) const
{
    // An organization preset keeps its variables in the organization.
    return !appliedVariables(preset).isEmpty() && !isOrganizationPreset(preset);
}

QList<UploadResult> VariablesSection::lines(const SecretSet &preset) const
{
    QList<UploadResult> lines;
    // The line takes the variable's own id, and apply() reports under that same id.
    for (const VariableItem &variable : appliedVariables(preset))
        lines.append(
                UploadResult{variable.id, normalizedName(variable), Status::pending(), UploadResult::Item::variable});
    return lines;
}

int VariablesSection::estimatedRequests(const SecretSet &preset) const
{
    // Three variables give 4. An unchanged one costs no request, and a create after a 404 is not
    // counted, so this is an estimate.
    return 1 + int(appliedVariables(preset).size()); // the listing, then one update each
}

QCoro::Task<> VariablesSection::read(ReadScope &scope) const
{
    QList<VariableEntry> existing;
    // Nothing can be listed in an environment that is not there: the list stays empty and the
    // preview shows the variables as willCreate.
    if (!scope.environmentMissing) {
        const std::optional<QString> environment =
                scope.preset.target == SecretTarget::environment ? std::optional(scope.environment) : std::nullopt;
        existing = co_await scope.client.listVariables(scope.repository, environment);
    }
    scope.result.lines.append(previewLines(scope.preset, existing));
}

QCoro::Task<bool> VariablesSection::apply(ApplyScope &scope) const
{
    GitHubClient &client = scope.client;
    const std::optional<QString> environment = where(scope);
    const QList<VariableItem> variables = appliedVariables(scope.preset);
    // One listing for the repository: what each variable holds now, so only
    // what differs is written and the journal knows the value before.
    QList<VariableEntry> existing;
    try {
        existing = co_await client.listVariables(scope.repository, environment);
    } catch (...) {
        const std::optional<QString> failure = ownFailureText();
        if (scope.gone())
            co_return false;
        // Without a text the lines keep their status. Either way the false ends this repository's
        // turn, so no later section runs on it.
        if (failure) {
            for (const VariableItem &variable : variables)
                scope.setLine(variable.id, Status::failed(*failure));
        }
        co_return false;
    }
    if (scope.gone() || scope.stopped())
        co_return false;
    for (const VariableItem &variable : variables) {
        const QString name = normalizedName(variable);
        const auto found = std::find_if(existing.cbegin(), existing.cend(), [&](const VariableEntry &entry) {
            return sameSecretName(entry.name.toUpper(), name);
        });
        std::optional<QString> before = found == existing.cend() ? std::nullopt : std::optional(found->value);
        // An absent variable holds no value at all, which differs from an empty one: a preset
        // value of "" is still created when GitHub lacks the name.
        if (before == variable.value) {
            scope.setLine(variable.id, Status::unchanged());
            continue;
        }
        scope.setLine(variable.id, Status::running());
        Status outcome = Status::updated();
        try {
            // Listed as "1" and wanted as "2", a variable is updated; if that answers 404, it is
            // created instead, ends as created and keeps no value to restore.
            bool missing = !before;
            if (!missing) {
                try {
                    co_await client.updateVariable(scope.repository, environment, name, variable.value);
                } catch (const GitHubError &error) {
                    if (error.statusCode() != 404)
                        throw;
                    missing = true; // deleted since the listing
                    before.reset();
                }
            }
            // Done after the handler and not in it, because C++ allows no co_await inside a catch
            // block. The flag `exists` below is there for the same reason.
            if (missing) {
                // A run stopped meanwhile keeps it back, which fails the line.
                bool exists = false;
                try {
                    co_await client.createVariable(scope.repository, environment, name, variable.value);
                    // Reached only if the create did not throw, so after a 409 the outcome stays
                    // updated.
                    outcome = Status::created();
                } catch (const GitHubError &error) {
                    // Other failures reach the outer handler: this line fails and the loop goes on
                    // to the next variable.
                    if (error.statusCode() != 409)
                        throw;
                    exists = true; // created meanwhile by someone else: updated after all, its value unknown
                }
                if (exists)
                    co_await client.updateVariable(scope.repository, environment, name, variable.value);
            }
        } catch (...) {
            outcome = Status::failed(currentErrorText());
        }
        if (scope.gone())
            co_return false;
        // The values go in before the final status, since setting that status is what writes the
        // journal entry that uses them.
        scope.setLineValues(variable.id, before, variable.value,
                            before ? variableRestore(scope.repository, environment, name, *before) : QByteArray());
        scope.setLine(variable.id, outcome);
        // Asked only now so that a write already made is reported even when the run was stopped
        // meanwhile.
        if (scope.stopped())
            co_return false;
    }
    co_return true;
}

QCoro::Task<bool> VariablesSection::remove(GitHubClient client, QString repository, SecretTarget target,
                                           QString environment, QString name)
{
    // Variables exist for Actions and environments only.
    if (target == SecretTarget::actions)
        co_return co_await client.deleteVariable(std::move(repository), std::nullopt, std::move(name));
    if (target == SecretTarget::environment)
        co_return co_await client.deleteVariable(std::move(repository), std::move(environment), std::move(name));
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
        // The first of two equal names is the one shown; a variable without a name gets no line.
        if (name.isEmpty() || named(name))
            continue;
        presetNames.append(name);
        const auto found = std::find_if(existing.cbegin(), existing.cend(), [&](const VariableEntry &entry) {
            return sameSecretName(entry.name.toUpper(), name);
        });
        if (found == existing.cend()) {
            lines.append(PreviewLine{
                    PreviewLine::Kind::variable, name, State::willCreate, std::nullopt, {}, variable.value});
            continue;
        }
        const State state = found->value == variable.value ? State::unchanged : State::willChange;
        lines.append(
                PreviewLine{PreviewLine::Kind::variable, name, state, found->updatedAt, found->value, variable.value});
    }
    for (const VariableEntry &entry : existing) {
        // `named` now knows the preset's names, so what remains is held by GitHub alone. The line
        // keeps GitHub's spelling and has no new value.
        if (!named(entry.name.toUpper()))
            lines.append(PreviewLine{
                    PreviewLine::Kind::variable, entry.name, State::notInPreset, entry.updatedAt, entry.value, {}});
    }
    return lines;
}

} // namespace talvora
