// The token reaches only the configured server and only in the Authorization
// header; a secret value leaves only sealed; with every logging category on,
// neither is printed nor written to any file of the user's profile.

#include "support/appfixture.h"
#include "app/appstate.h"
#include "support/taskrun.h"

#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>

using namespace talvora;
using namespace Qt::StringLiterals;
using namespace talvora::testing;
using test::SecretDestination;

namespace {

// Random enough that finding it anywhere means it was copied there.
QString marker(const QString &prefix)
{
    // Each 64-bit number takes up to 13 digits in base 36, so the prefix is followed by at most 26
    // lower-case letters and digits.
    return prefix + QString::number(QRandomGenerator::global()->generate64(), 36)
            + QString::number(QRandomGenerator::global()->generate64(), 36);
}

// What is wrong with where the token went in one request, or empty.
QString tokenMisplaced(const test::RecordedRequest &request, const std::string &token)
{
    const QString where = QString::fromStdString(request.method + ' ' + request.rawTarget);
    // Header names are compared without regard to case, as HTTP requires. An Authorization header
    // must be exactly the scheme and the token, and any other header must not contain the token at
    // all.
    for (const auto &[name, value] : request.headers) {
        const bool authorization = QByteArray::fromStdString(name).compare("authorization", Qt::CaseInsensitive) == 0;
        if (authorization && value != "Bearer " + token)
            return where + u": Authorization is not the token"_s;
        if (!authorization && value.find(token) != std::string::npos)
            return where + u": token in header "_s + QString::fromStdString(name);
    }
    // The loop above also passes when the header is absent, so its presence needs a check of its
    // own.
    if (!request.hasHeader("authorization"))
        return where + u": no Authorization"_s;
    if (request.rawTarget.find(token) != std::string::npos || request.body.find(token) != std::string::npos)
        return where + u": token in the target or body"_s;
    return {};
}

// Compares raw bytes, so databases are searched like text files. QDir::Hidden matters: .config,
// .local and .cache would be skipped without it. A file is listed once for each needle it holds.
QStringList filesHolding(const QString &root, const QList<QByteArray> &needles)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        for (const QByteArray &needle : needles)
            if (bytes.contains(needle))
                found << file.fileName();
    }
    return found;
}

} // namespace

// The first test runs the upload in this process, where the origins it asks for can be inspected.
// The second runs a session in a child process, so that its output and its home folder can be
// searched afterwards.
class TestSecurity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tokenOnlyInAuthorizationAndOnlyToTheConfiguredServer();
    void sessionLeavesNoTokenOrValueInOutputOrFiles();
};

void TestSecurity::tokenOnlyInAuthorizationAndOnlyToTheConfiguredServer()
{
    AppFixture f;
    // This second server really listens, so a client that followed the redirect would reach it and
    // be counted, instead of failing to connect and looking correct.
    test::TestGitHubServer elsewhere;
    elsewhere.start();
    const QString token = marker(u"ghp_"_s);
    f.server.setToken(token.toStdString());
    QStringList repositories;
    for (int i = 0; i < 5; ++i) {
        repositories << u"acme/app-%1"_s.arg(i);
        f.server.addRepository(repositories.last().toStdString());
    }
    // One repository's key answer sends the client to another server.
    const std::string keyPath = "/repos/acme/app-2/actions/secrets/public-key";
    // Only the key request for acme/app-2 is redirected, to the same path on the other server. The
    // other four repositories answer normally and show that one failure does not stop the rest.
    f.server.inject(test::Injection{test::Injection::Kind::Status,
                                    "GET",
                                    keyPath,
                                    307,
                                    std::string("{}"),
                                    {},
                                    -1,
                                    {{"Location", elsewhere.baseURL() + keyPath}}});

    // The token and the server address are put in place before newState, because this test has no
    // connect step and relies on a saved account.
    f.store.items.insert(TokenAccount, token.toUtf8());
    f.preferences.values.insert(SettingsKey, encodeSettings(AppSettings{f.serverURL(), {}, u"mona-dev"_s}));
    auto state = f.newState();
    // The ñ takes two bytes in UTF-8, so the comparison at the end also covers text outside ASCII.
    const QStringList values = {marker(u"valor-ñ-"_s), marker(u"otro-"_s)};
    SecretSet preset;
    preset.name = u"Producción"_s;
    preset.secrets = {SecretItem{QUuid::createUuid(), u"API_KEY"_s, values[0]},
                      SecretItem{QUuid::createUuid(), u"DB_URL"_s, values[1]}};
    preset.repositories = repositories;
    preset.repositorySettings = RepositorySettings::presetDefault();
    preset.pages = PagesSettings{};
    state->setSecretSets({preset});

    // An empty failure means the task itself ended normally. A repository that could not be
    // updated does not make it fail and is listed in failedRepositories instead.
    QCOMPARE(test::runToEnd(state->uploadEngine().start(preset.id)).failure(), QString());

    QCOMPARE(state->uploadEngine().failedRepositories(), QStringList{u"acme/app-2"_s});
    QCOMPARE(elsewhere.requestCount(), size_t(0));
    // The origins recorded on the client side also cover hosts other than the two test servers,
    // which the request count above cannot see.
    const QString origin = f.serverURL();
    for (const QString &asked : std::as_const(f.network.origins))
        QCOMPARE(asked, origin);
    const auto requests = f.server.requests();
    // More than 20 requests for five repositories: without this, the loop below could pass simply
    // because little was recorded.
    QVERIFY(requests.size() > 5 * 4);
    for (const test::RecordedRequest &request : requests) {
        const QString misplaced = tokenMisplaced(request, token.toStdString());
        QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced));
        for (const QString &value : values)
            QVERIFY2(request.body.find(value.toStdString()) == std::string::npos,
                     qPrintable(u"value in the clear in "_s + QString::fromStdString(request.rawTarget)));
    }
    // Sealed, not lost: every other repository holds both values.
    for (const QString &repository : repositories) {
        // Its public key never arrived, so there was nothing to seal its values with.
        if (repository == u"acme/app-2"_s)
            continue;
        // The expected value is wrapped in an optional, so a secret the server never received
        // fails the comparison too.
        QCOMPARE(f.server.secretValue(repository.toStdString(), SecretDestination::Actions, "API_KEY"),
                 std::optional(values[0].toStdString()));
        QCOMPARE(f.server.secretValue(repository.toStdString(), SecretDestination::Actions, "DB_URL"),
                 std::optional(values[1].toStdString()));
    }
}

void TestSecurity::sessionLeavesNoTokenOrValueInOutputOrFiles()
{
    test::TestGitHubServer server;
    // The API sits under a path prefix, as on GitHub Enterprise Server, so this session does not
    // run against bare root paths.
    server.setPathPrefix("/api/v3");
    server.start();
    const QString token = marker(u"ghp_"_s);
    server.setToken(token.toStdString());
    const QStringList repositories = {u"mona-dev/web"_s, u"mona-dev/api"_s, u"acme/tool"_s};
    for (const QString &repository : repositories)
        server.addRepository(repository.toStdString());
    const QString typed = marker(u"tecleado-"_s);
    const QString imported = marker(u"importado-"_s);

    // The folder is deleted when this object goes out of scope, so the searches have to happen
    // inside this function.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(QDir(home.path()).mkpath(u"tmp"_s));
    // The system environment is the base, and the home and XDG folders are then replaced. An XDG
    // variable inherited from the machine would send files outside the folder that is searched
    // below.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, home.path() + u"/.config"_s);
    environment.insert(u"XDG_DATA_HOME"_s, home.path() + u"/.local/share"_s);
    environment.insert(u"XDG_CACHE_HOME"_s, home.path() + u"/.cache"_s);
    // The temporary keyring keeps its files here too.
    environment.insert(u"TMPDIR"_s, home.path() + u"/tmp"_s);
    environment.insert(u"QT_LOGGING_RULES"_s, u"*.debug=true"_s);
    // An inherited pattern could leave out the category names that the checks below look for in
    // the output.
    environment.remove(u"QT_MESSAGE_PATTERN"_s);
    environment.insert(u"ROUND_SERVER"_s, QString::fromStdString(server.baseURL()));
    environment.insert(u"ROUND_TOKEN"_s, token);
    environment.insert(u"ROUND_REPOSITORIES"_s, repositories.join(u','));
    environment.insert(u"ROUND_TYPED_VALUE"_s, typed);
    environment.insert(u"ROUND_IMPORTED_VALUE"_s, imported);

    QProcess round;
    round.setProcessEnvironment(environment);
    // Standard output and standard error end up in one buffer, so a single search covers both.
    round.setProcessChannelMode(QProcess::MergedChannels);
    round.start(QStringLiteral(TALVORA_KEYRING_WRAPPER), {u"--always"_s, QStringLiteral(TALVORA_SESSION_ROUND)});
    // Waits up to 150 seconds without running this thread's event loop, so the server has to
    // answer the child without help from it.
    QVERIFY(round.waitForFinished(150000));
    const QByteArray output = round.readAll();
    // The session ends with a code other than 0 when it fails or finds a needle itself, and its
    // output is then shown as the reason.
    QVERIFY2(round.exitStatus() == QProcess::NormalExit && round.exitCode() == 0, output.constData());

    // The round did what a user does, and said so in every category.
    QVERIFY2(output.contains("round: applied, 0 failed"), output.constData());
    // These category names prove that debug logging was on. Without them, output free of the token
    // and the values would say little.
    QVERIFY2(output.contains("talvora.http"), output.constData());
    QVERIFY2(output.contains("talvora.store"), output.constData());
    // Each line's outcome is told by name only, the values stay out.
    QVERIFY2(output.contains("talvora.apply: mona-dev/web API_KEY: created"), output.constData());
    QVERIFY2(output.contains("talvora.apply: acme/tool DB_URL: created"), output.constData());
    for (const QString &repository : repositories) {
        // The name was typed as api_key and the server holds it as API_KEY, so the normalized name
        // is the one that was sent.
        QCOMPARE(server.secretValue(repository.toStdString(), SecretDestination::Actions, "API_KEY"),
                 std::optional(typed.toStdString()));
        QCOMPARE(server.secretValue(repository.toStdString(), SecretDestination::Actions, "DB_URL"),
                 std::optional(imported.toStdString()));
    }

    const QList<QByteArray> needles = {token.toUtf8(), typed.toUtf8(), imported.toUtf8()};
    for (const QByteArray &needle : needles)
        QVERIFY2(!output.contains(needle), "printed in the clear");
    // The journal recorded the run's writes, and is searched with the rest.
    QVERIFY(QFileInfo(home.path() + u"/.local/share/Talvora/Talvora/journal.sqlite"_s).size() > 0);
    // The session searched its home before it quit. This pass comes after it has ended, so it also
    // covers what was written on the way out.
    const QStringList leaks = filesHolding(home.path(), needles);
    QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(u", "_s)));
    for (const test::RecordedRequest &request : server.requests()) {
        const QString misplaced = tokenMisplaced(request, token.toStdString());
        QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced));
        QVERIFY(request.body.find(typed.toStdString()) == std::string::npos);
        QVERIFY(request.body.find(imported.toStdString()) == std::string::npos);
    }
}

QTEST_GUILESS_MAIN(TestSecurity)
#include "tst_security.moc"
