// Actions variables of a repository or of one of its environments. Unlike
// secrets they are plain text and can be read back.

#include "github/githubclient.h"

#include "model/jsonread.h"

namespace talvora {

using namespace Qt::StringLiterals;
using nlohmann::json;
namespace jr = jsonread;

namespace {

// GitHub's largest page for variables, and a bound on a listing that never ends.
constexpr int variablesPerPage = 30;
constexpr int maxVariablePages = 100;

QDateTime requiredDate(const json &object, const jr::Path &path)
{
    const QDateTime date = QDateTime::fromString(jr::requiredString(object, path), Qt::ISODate);
    if (!date.isValid())
        jr::failValue(path);
    return date.toUTC();
}

VariableListPage variableListFromJson(const json &value, const jr::Path &path)
{
    const json &object = jr::object(value, path);
    VariableListPage page;
    page.totalCount = jr::requiredInteger(object, path.member("total_count"));
    const jr::Path listPath = path.member("variables");
    const json &list = jr::array(jr::required(object, listPath), listPath);
    page.variables.reserve(qsizetype(list.size()));
    qsizetype index = 0;
    for (const json &element : list) {
        const jr::Path elementPath = listPath.element(index++);
        const json &entry = jr::object(element, elementPath);
        page.variables.append(VariableEntry{jr::requiredString(entry, elementPath.member("name")),
                                            jr::requiredString(entry, elementPath.member("value")),
                                            requiredDate(entry, elementPath.member("created_at")),
                                            requiredDate(entry, elementPath.member("updated_at"))});
    }
    return page;
}

json variableBody(const QString &name, const QString &value)
{
    json body = json::object();
    body["name"] = jr::toStd(name);
    body["value"] = jr::toStd(value);
    return body;
}

} // namespace

template<>
VariableListPage decodeResponse<VariableListPage>(const QByteArray &body)
{
    return variableListFromJson(jr::parse(body), jr::root);
}

QStringList GitHubClient::variablesPath(QStringView repository, const std::optional<QString> &environment)
{
    QStringList path = repositoryPath(repository);
    if (environment && environment->trimmed().isEmpty())
        throw GitHubError(0, blankEnvironmentMessage);
    if (environment)
        path << u"environments"_s << *environment;
    else
        path << u"actions"_s;
    path << u"variables"_s;
    return path;
}

QCoro::Task<QList<VariableEntry>> GitHubClient::listVariables(QString repository,
                                                              std::optional<QString> environment) const
{
    const GitHubClient self = *this;
    const QStringList path = variablesPath(repository, environment);
    QList<VariableEntry> variables;
    for (int page = 1; page <= maxVariablePages; ++page) {
        QueryItems query;
        query.append({u"per_page"_s, QString::number(variablesPerPage)});
        query.append({u"page"_s, QString::number(page)});
        const VariableListPage answer = co_await self.getJSON<VariableListPage>(self.makeURL(path, query));
        variables.append(answer.variables);
        if (answer.variables.size() < variablesPerPage || variables.size() >= answer.totalCount)
            break;
    }
    co_return variables;
}

QCoro::Task<> GitHubClient::createVariable(QString repository, std::optional<QString> environment, QString name,
                                           QString value) const
{
    const GitHubClient self = *this;
    co_await self.send("POST"_ba, self.makeURL(variablesPath(repository, environment)), variableBody(name, value));
}

QCoro::Task<> GitHubClient::updateVariable(QString repository, std::optional<QString> environment, QString name,
                                           QString value) const
{
    const GitHubClient self = *this;
    co_await self.send("PATCH"_ba, self.makeURL(variablesPath(repository, environment) << name),
                       variableBody(name, value));
}

QCoro::Task<bool> GitHubClient::deleteVariable(QString repository, std::optional<QString> environment,
                                               QString name) const
{
    const GitHubClient self = *this;
    try {
        co_await self.send("DELETE"_ba, self.makeURL(variablesPath(repository, environment) << name));
    } catch (const GitHubError &error) {
        if (error.statusCode() != 404)
            throw;
        co_return false;
    }
    co_return true;
}

} // namespace talvora
