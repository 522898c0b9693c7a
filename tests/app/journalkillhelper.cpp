// Runs an apply against its own test server with the journal at argv[1] and
// prints each line once the journal holds it ("repository name outcome"),
// for a test that kills it in the middle.

#include "app/appstate.h"
#include "support/appfixture.h"
#include "support/taskrun.h"

#include <QCoreApplication>
#include <QSet>

#include <cstdio>

using namespace talvora;
using namespace talvora::testing;
using Kind = UploadResult::Status::Kind;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    AppFixture f;
    QStringList repositories;
    for (int i = 0; i < 200; ++i) {
        repositories << QStringLiteral("acme/r%1").arg(i, 3, 10, QLatin1Char('0'));
        f.server.addRepository(repositories.last().toStdString());
    }
    f.server.setLatency(std::chrono::milliseconds(15));
    auto state = f.connectedState();
    if (!state->journal().open(QString::fromLocal8Bit(argv[1])))
        return 3;
    SecretSet set;
    set.name = QStringLiteral("Matar");
    set.repositories = repositories;
    set.secrets = {SecretItem{QUuid::createUuid(), QStringLiteral("A"), QStringLiteral("1")},
                   SecretItem{QUuid::createUuid(), QStringLiteral("B"), QStringLiteral("2")}};
    state->setSecretSets({set});

    // The engine records a line before it tells of the change.
    QSet<QString> printed;
    UploadEngine &engine = state->uploadEngine();
    QObject::connect(&engine, &UploadEngine::uploadChanged, &app, [&](qsizetype index) {
        const RepositoryUpload &upload = engine.uploads().at(index);
        for (const UploadResult &line : upload.results) {
            const int outcome = line.status.kind == Kind::created ? int(JournalLine::Outcome::created)
                    : line.status.kind == Kind::updated           ? int(JournalLine::Outcome::updated)
                    : line.status.kind == Kind::failed            ? int(JournalLine::Outcome::failed)
                                                                  : -1;
            if (outcome < 0)
                continue;
            const QString text = upload.repository + u' ' + line.name + u' ' + QString::number(outcome);
            if (printed.contains(text))
                continue;
            printed.insert(text);
            std::fputs(qPrintable(text + u'\n'), stdout);
            std::fflush(stdout);
        }
    });
    const auto running = test::startTask(engine.start(set.id));
    test::finish(running, std::chrono::minutes(1));
    return 0;
}
