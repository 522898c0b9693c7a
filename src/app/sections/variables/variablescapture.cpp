/*
 * Turns one listing of the repository's variables into preset items, each under a fresh id, and
 * returns them as a captured part.
 */
#include "app/sections/variables/variablessection.h"

namespace talvora {

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<CapturedPart>> VariablesSection::capture(CaptureScope &scope) const
{
    // The repository's own Actions variables, with their values.
    CapturedPart part = CapturedPart::named(u"variables"_s, u"Variables"_s);
    try {
        const QList<VariableEntry> listed = co_await scope.client.listVariables(scope.repository, std::nullopt);
        for (const VariableEntry &variable : listed)
            part.taken.variables.append(VariableItem{QUuid::createUuid(), variable.name, variable.value});
        // Set only once the listing has succeeded; a failure leaves the part with its text.
        part.count = int(listed.size());
    } catch (...) {
        part.failure = captureFailureText();
    }
    co_return part;
}

} // namespace talvora
