// "Estado en GitHub": the texts of every line state and of the summary, the
// screen's rows and filter against the test server, the apply
// confirmation from a recent read, and the ways to the screen.

#include "uitestsupport.h"

#include "app/sections/environment/environmentsection.h"

#include "support/taskrun.h"
#include "support/testgithubserver.h"

#include "ui/upload/githubstatusviewmodel.h"
#include "ui/presets/preseteditorviewmodel.h"
#include "ui/presets/sections/organizationsectionmodel.h"
#include "ui/presets/sections/variablessectionmodel.h"
#include "ui/presets/presetlistviewmodel.h"
#include "ui/upload/removalviewmodel.h"
#include "ui/upload/uploadviewmodel.h"

#include "model/secretnames.h"

#include <QAbstractItemModelTester>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using namespace talvora;
using namespace talvora::testing;
using namespace Qt::StringLiterals;
using State = PreviewLine::State;
// Lets a PreviewLine sit in a QVariant, which is how addColumn and QFETCH carry the cells of
// lineTexts_data. The macro has to stand at global scope, so it comes before the unnamed
// namespace.
Q_DECLARE_METATYPE(PreviewLine)

namespace {

// Now is whatever the test says.
class ManualClock final : public WaitClock
{
public:
    // Gives the same instant until a test assigns current, so the age of a read changes by exact
    // steps and not with the speed of the machine.
    [[nodiscard]] QDateTime now() const override { return current; }
    // Ends at once and leaves current as it is: code that waits on this clock neither delays the
    // test nor makes a read look older.
    QCoro::Task<> sleepFor(std::chrono::milliseconds) override { co_return; }
    // Starts at the real time in UTC. The test keeps its own shared pointer after handing the
    // clock to setWaitClock, and moves time by assigning here.
    QDateTime current = QDateTime::currentDateTimeUtc();
};

// Each call makes a new random id, so two secrets of the same name are still different items. A
// test that later asks for a removal by id must take the id from the item it put in the preset,
// not from a second call.
SecretItem secret(const char *name)
{
    // The name is read as Latin-1, so it has to be plain ASCII, as the names in these tests are.
    // The value is the same for every secret, since no test here compares it.
    return SecretItem{QUuid::createUuid(), QString::fromLatin1(name), QStringLiteral("valor")};
}

// A harness connected to a running test server.
struct Connected
{
    // Declared before the harness on purpose: members are destroyed in reverse order, so the
    // harness is gone before the server it talks to.
    test::TestGitHubServer server;
    UiHarness h;

    // The order matters: the server starts first and is then asked for its address, and settings,
    // token and clock are all in place before h.start(). A test that wants another time sets
    // h.clock.time after this and before its read.
    Connected()
    {
        server.start();
        const AppSettings settings{QString::fromStdString(server.baseURL()), QString(), QStringLiteral("mona-dev")};
        h.preferences.values.insert(QStringLiteral("settings"), encodeSettings(settings));
        h.store.items.insert(TokenAccount, QByteArray(test::kDefaultTestToken));
        h.clock.time = QDateTime::currentDateTimeUtc();
        h.start();
    }

    // Waits for a preview that exists and is no longer being read. The first condition alone would
    // pass on a half-read preview. For a second read the wait relies on the reading flag being up
    // as soon as the read is asked for, since the earlier preview may still be there.
    void readToEnd()
    {
        QTRY_VERIFY_WITH_TIMEOUT(h.state->previewEngine().preview() && !h.state->previewEngine().isReading(), 20000);
    }
};

// Turns each line map into "name: text", for instance "Permitir squash merging: No → Sí", so that
// a whole panel can be compared as one list of strings, order included.
QStringList texts(const QVariantList &lines)
{
    QStringList out;
    for (const QVariant &line : lines)
        out << line.toMap().value(QStringLiteral("name")).toString() + QStringLiteral(": ")
                        + line.toMap().value(QStringLiteral("text")).toString();
    return out;
}

// What the screen shows, read from its flat rows: the repositories with a
// header, in order, and per repository its lines and its error.
struct Shown
{
    // Taken from the header rows alone, so a repository that the filter hides is missing here, and
    // one with only an error is present.
    QStringList repositories;
    // A repository without line rows has no key. The tests read with value(), which then gives an
    // empty list.
    QHash<QString, QVariantList> lines;
    QHash<QString, QString> errors;
};

// Each row names its own repository, so lines and errors are grouped by that role and not by the
// header last passed. Rows of other kinds, "state" and "notice", are left out of the result.
Shown shown(const QAbstractItemModel *rows)
{
    Shown out;
    for (int i = 0; i < rows->rowCount(); ++i) {
        const QModelIndex row = rows->index(i, 0);
        const QString repository = row.data(GitHubStatusRowsModel::RepositoryRole).toString();
        const QString kind = row.data(GitHubStatusRowsModel::KindRole).toString();
        if (kind == u"repository"_s)
            out.repositories << repository;
        else if (kind == u"line"_s)
            out.lines[repository] << row.data(GitHubStatusRowsModel::LineRole);
        else if (kind == u"error"_s)
            out.errors[repository] = row.data(GitHubStatusRowsModel::TextRole).toString();
    }
    return out;
}

// Every row, each of its roles (a line's every field) in one string.
QStringList shownRows(const QAbstractItemModel &rows)
{
    // Two models compare equal through this list only if they have the same rows in the same order
    // with the same data, which is what the comparisons with flattened() rest on.
    QStringList out;
    for (int i = 0; i < rows.rowCount(); ++i) {
        const QModelIndex row = rows.index(i, 0);
        QStringList fields{row.data(Qt::DisplayRole).toString()};
        // Walks the role numbers from KindRole up to LastRole. LastRole is itself a role, the flag
        // on the last row of a group, and not just an end mark: a role numbered above it would be
        // left out of the comparison.
        for (int role = GitHubStatusRowsModel::KindRole; role <= GitHubStatusRowsModel::LastRole; ++role)
            fields << row.data(role).toString();
        // The role loop gives an empty string for the line, because a map does not convert to
        // text. Its fields are therefore written out one by one, or a changed text or tick would
        // go unseen.
        const QVariantMap line = row.data(GitHubStatusRowsModel::LineRole).toMap();
        // A QVariantMap iterates in key order, so equal maps give equal strings whatever order
        // their fields were filled in.
        for (auto field = line.cbegin(); field != line.cend(); ++field)
            fields << field.key() + u'=' + field.value().toString();
        out << fields.join(u'|');
    }
    return out;
}

// The rows of a new model given the whole preview at once.
QStringList flattened(const PresetPreview &preview, bool onlyChanges, const QDateTime &now,
                      const QSet<QString> &selected = {})
{
    // A new model has no earlier state. The panels come from the same panelsOf that the screen's
    // rows are built with, so a difference from the live rows points to a step that was applied
    // wrongly.
    GitHubStatusRowsModel fresh;
    fresh.setPanels(GitHubStatusViewModel::panelsOf(preview, onlyChanges, now, selected));
    return shownRows(fresh);
}

} // namespace

class TestGitHubStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this slot once, before the first test, so what Qt Quick needs is prepared
    // before any window is loaded.
    void initTestCase() { prepareQuick(); }
    // This slot and the next have their bodies after the class. Qt Test runs slots in the order
    // they are declared, so these two run first all the same.
    void organizationDestinationInTheEditor();
    void screensFollowOnlyTheirOwnPreset();

    // Qt Test finds this table by the suffix and runs lineTexts once per row. The instant below
    // has to be the same as the one in lineTexts, because the rows set their times relative to it
    // and expect texts such as "hace 3 días".
    void lineTexts_data()
    {
        QTest::addColumn<PreviewLine>("line");
        QTest::addColumn<QString>("text");
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-10T12:00:00Z"), Qt::ISODate);
        // Builds a line of kind secret with only what a row cares about. Its name shows in none of
        // the expected texts: the name is a separate field of the row on screen.
        const auto line = [](State state, std::optional<QDateTime> at = std::nullopt, QString was = {},
                             QString will = {}) {
            return PreviewLine{PreviewLine::Kind::secret, QStringLiteral("API_KEY"), state, at, was, will};
        };
        QTest::newRow("absent") << line(State::willCreate) << QStringLiteral("Se creará");
        // The time is 3 days before now and comes out as "hace 3 días", after the action and a
        // dot.
        QTest::newRow("present") << line(State::willUpdate, now.addDays(-3))
                                 << QStringLiteral("Se actualizará · cambiado hace 3 días");
        // Here the age is part of the sentence and not a second clause: 2 × 3600 seconds back
        // gives "hace 2 horas".
        QTest::newRow("changed outside") << line(State::changedOutside, now.addSecs(-2 * 3600))
                                         << QStringLiteral("Cambiado fuera de Talvora hace 2 horas");
        // The line carries a time, yet the expected text has none: for this state the age is not
        // shown.
        QTest::newRow("not in the preset") << line(State::notInPreset, now) << QStringLiteral("No está en el preset");
        // Equal old and new values read "sin cambios" in lower case here, while the security and
        // organization variable rows below expect "Sin cambios". The wording depends on the kind
        // of line as well as on its state.
        QTest::newRow("same setting") << line(State::unchanged, {}, QStringLiteral("Sí"), QStringLiteral("Sí"))
                                      << QStringLiteral("sin cambios");
        QTest::newRow("other setting") << line(State::willChange, {}, QStringLiteral("No"), QStringLiteral("Sí"))
                                       << QStringLiteral("No → Sí");
        // An organization variable has two things that can change, its value and the repositories
        // that see it. The builder takes the old and new form of both, so that a row can change
        // either one alone.
        const auto variable = [](State state, QString was, QString will, QString accessWas, QString access) {
            PreviewLine l{
                    PreviewLine::Kind::organizationVariable, QStringLiteral("REGION"), state, std::nullopt, was, will};
            l.currentAccess = accessWas;
            l.wantedAccess = access;
            return l;
        };
        // Old and new value are the same "Activado" in every row built here, so the differing
        // texts can come only from the state and the reason.
        const auto security = [](State state, QString reason = {}) {
            PreviewLine l{PreviewLine::Kind::securitySetting,
                          QStringLiteral("Escaneo de secretos"),
                          state,
                          std::nullopt,
                          QStringLiteral("Activado"),
                          QStringLiteral("Activado")};
            l.reason = reason;
            return l;
        };
        QTest::newRow("security, the same") << security(State::unchanged) << QStringLiteral("Sin cambios");
        QTest::newRow("security, kept on") << security(State::alwaysOn) << QStringLiteral("Siempre activo");
        // The reason follows the fixed text after a dot and is passed on word for word, here in
        // English as it came in.
        QTest::newRow("security, not offered")
                << security(State::unavailable, QStringLiteral("Advanced security is not enabled"))
                << QStringLiteral("No disponible en este repositorio · Advanced security is not enabled");
        QTest::newRow("security, unreadable") << security(State::unreadable, QStringLiteral("Permiso denegado (403)."))
                                              << QStringLiteral("No se pudo leer · Permiso denegado (403).");
        // The second sign is a true minus (U+2212), not a hyphen. A hyphen typed here would look
        // almost the same and fail the comparison.
        const QString two = QStringLiteral("visible para 2 repositorios (+1, −0)");
        QTest::newRow("new organization variable") << variable(State::willCreate, {}, QStringLiteral("eu"), {}, two)
                                                   << QStringLiteral("Se creará · ") + two;
        // Each part reads "old → new" and the two are joined by a dot, value first and access
        // second.
        QTest::newRow("organization variable, value and access change")
                << variable(State::willChange, QStringLiteral("eu"), QStringLiteral("us"),
                            QStringLiteral("visible para 1 repositorio"), two)
                << QStringLiteral("eu → us · visible para 1 repositorio → ") + two;
        // The value stays "eu" and only the access differs. The state is still willChange, so the
        // text has to compare the values itself to say "Sin cambios" for the first part.
        QTest::newRow("organization variable, access alone")
                << variable(State::willChange, QStringLiteral("eu"), QStringLiteral("eu"),
                            QStringLiteral("visible para 1 repositorio"), two)
                << QStringLiteral("Sin cambios · visible para 1 repositorio → ") + two;
    }

    // The screen's list is flat (a header per repository, then its panel's
    // rows), so it creates only the rows on screen. A repository read, a tick
    // or a repository joining or leaving signals the rows concerned, never a
    // reset, and the rows always read as a new model given the whole preview.
    void rowsFollowThePreviewOneRepositoryAtATime()
    {
        using Status = RepositoryPreview::Status;
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-10T12:00:00Z"), Qt::ISODate);
        const auto secretLine = [](const char *name, State state) {
            return PreviewLine{PreviewLine::Kind::secret, QString::fromLatin1(name), state, std::nullopt, {}, {}};
        };
        // A line that changes nothing. It serves twice: as the only line of acme/e, which the
        // filter then hides, and later as the new content of acme/a, to make that one disappear
        // too.
        const PreviewLine same{PreviewLine::Kind::pullRequestSetting,
                               u"Permitir squash merging"_s,
                               State::unchanged,
                               std::nullopt,
                               u"Sí"_s,
                               u"Sí"_s};
        PresetPreview preview;
        preview.reading = true;
        // One repository for each form a panel can take: two lines, still being read, failed, a
        // notice above a line, and a single line without a change.
        preview.repositories = {
                {u"acme/a"_s,
                 Status::done,
                 {},
                 {},
                 {secretLine("ONE", State::willUpdate), secretLine("TWO", State::notInPreset)}},
                {u"acme/b"_s, Status::reading, {}, {}, {}},
                {u"acme/c"_s, Status::done, u"No encontrado"_s, {}, {}},
                {u"acme/d"_s, Status::done, {}, u"Sin entorno"_s, {secretLine("X", State::willCreate)}},
                {u"acme/e"_s, Status::done, {}, {}, {same}},
        };
        GitHubStatusRowsModel rows;
        // Checks the model's own signals and indexes at every change, and reports a breach as a
        // failure of this test. It is attached while the model is empty, so it follows the first
        // fill as well.
        QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Counts from the empty model on, so the check for zero at the end also covers the
        // setPanels calls, which replace all panels at once.
        QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
        // Writes the rows as kinds, with "<" on the first row of a group and ">" on the last. A
        // header is a group of its own, so it reads "repository<>"; a panel of two lines reads
        // "line< line>" and one of a single line "line<>".
        const auto shape = [&rows] {
            QStringList kinds;
            for (int i = 0; i < rows.rowCount(); ++i) {
                const QModelIndex row = rows.index(i);
                kinds << row.data(GitHubStatusRowsModel::KindRole).toString()
                                + (row.data(GitHubStatusRowsModel::FirstRole).toBool() ? QStringLiteral("<")
                                                                                       : QString())
                                + (row.data(GitHubStatusRowsModel::LastRole).toBool() ? QStringLiteral(">")
                                                                                      : QString());
            }
            return kinds.join(u' ');
        };
        rows.setPanels(GitHubStatusViewModel::panelsOf(preview, false, now));
        QCOMPARE(shape(),
                 QStringLiteral("repository<> line< line> repository<> state<> repository<> error<> "
                                "repository<> notice< line> repository<> line<>"));
        // Counted over the flat list: acme/a takes rows 0 to 2 (header and two lines), acme/b's
        // header is row 3 and its state row 4, acme/c's header is row 5 and its error row 6.
        QCOMPARE(rows.index(4).data(GitHubStatusRowsModel::TextRole).toString(), QStringLiteral("Leyendo…"));
        QCOMPARE(rows.index(6).data(GitHubStatusRowsModel::TextRole).toString(), QStringLiteral("No encontrado"));
        QVERIFY(rows.index(6).data(GitHubStatusRowsModel::FailedRole).toBool());

        // A tick changes one row.
        RepositoryRowsWatch watch(rows, GitHubStatusRowsModel::RepositoryRole);
        const QSet<QString> ticked{u"TWO"_s};
        QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
        // Between begin and end only the rows of the named repository are expected to signal. What
        // the watch finds elsewhere is kept in strays, which is checked once at the end of the
        // test.
        watch.begin(u"acme/a"_s);
        rows.setPanel(0, GitHubStatusViewModel::panelRows(preview.repositories[0], false, now, ticked));
        watch.end();
        // The whole panel is handed over again, but just one row differs. Row 0 is the header and
        // row 1 is ONE, so the single signal has to be for row 2, which is TWO.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0].at(0).toModelIndex().row(), 2);
        QVERIFY(rows.index(2).data(GitHubStatusRowsModel::LineRole).toMap().value(QStringLiteral("selected")).toBool());

        // Read: the state row gives way to the lines.
        preview.repositories[1] = {u"acme/b"_s, Status::done, {}, {}, {secretLine("ONE", State::willCreate)}};
        watch.begin(u"acme/b"_s);
        rows.setPanel(1, GitHubStatusViewModel::panelRows(preview.repositories[1], false, now, ticked));
        watch.end();
        // acme/b's "state<>" has become "line<>". Everything before and after it reads as it did
        // above.
        QCOMPARE(shape(),
                 QStringLiteral("repository<> line< line> repository<> line<> repository<> error<> "
                                "repository<> notice< line> repository<> line<>"));
        QCOMPARE(shownRows(rows), flattened(preview, false, now, ticked));

        // Only the changes: a repository without any leaves the list and
        // keeps its place among the panels, so it may come back.
        rows.setPanels(GitHubStatusViewModel::panelsOf(preview, true, now));
        // acme/a keeps ONE and loses TWO, since a name that is not in the preset is no change, so
        // its one line is now "line<>". acme/c stays because it failed, and acme/e, with nothing
        // but an unchanged line, is gone with its header.
        QCOMPARE(shape(),
                 QStringLiteral("repository<> line<> repository<> line<> repository<> error<> "
                                "repository<> notice< line>"));
        preview.repositories[4].lines = {secretLine("NEW", State::willCreate)};
        watch.begin(u"acme/e"_s);
        // Index 4 counts panels, hidden ones included, and not the headers on screen, of which
        // there are four at this point. The header and the new line of acme/e come back together.
        rows.setPanel(4, GitHubStatusViewModel::panelRows(preview.repositories[4], true, now));
        watch.end();
        QCOMPARE(shownRows(rows), flattened(preview, true, now));
        preview.repositories[0].lines = {same};
        watch.begin(u"acme/a"_s);
        // The only line left is an unchanged one, so the header has to go along with the lines.
        // acme/b then moves up to row 0, which the check below confirms.
        rows.setPanel(0, GitHubStatusViewModel::panelRows(preview.repositories[0], true, now));
        watch.end();
        QCOMPARE(shownRows(rows), flattened(preview, true, now));
        QCOMPARE(rows.index(0).data(GitHubStatusRowsModel::RepositoryRole).toString(), u"acme/b"_s);

        // Repositories join and leave one at a time, hidden ones too.
        rows.removePanel(0);
        // The panel just removed was acme/a, hidden since the step before, so its removal runs
        // without a begin: it has no rows that could signal. The preview drops the same entry to
        // keep both lists at the same indexes.
        preview.repositories.removeFirst();
        const RepositoryPreview added{u"acme/f"_s, Status::pending, {}, {}, {}};
        watch.begin(added.repository);
        // The new panel is inserted before the preview gets its entry, so size() is 4 and means
        // the end of the list b, c, d, e. Appending first would give an index one too high.
        rows.insertPanel(preview.repositories.size(),
                         {added.repository, GitHubStatusViewModel::panelRows(added, true, now)});
        preview.repositories.append(added);
        watch.end();
        watch.begin(u"acme/c"_s);
        // With acme/a gone, the order is b, c, d, e, f, so panel 1 is acme/c.
        rows.removePanel(1);
        preview.repositories.removeAt(1);
        watch.end();
        QCOMPARE(shownRows(rows), flattened(preview, true, now));
        QVERIFY2(watch.strays.isEmpty(), qPrintable(watch.strays.join(u'\n')));
        QCOMPARE(resets.size(), 0);
    }

    // A real read with the filter on: each repository read reaches the
    // screen as that repository's rows alone, hidden ones included, and the
    // rows and texts stay those of the whole preview after each change.
    void screenFollowsAReadOneRepositoryAtATime()
    {
        Connected c;
        // Switches squash merging off on the server for every odd repository, while the preset
        // wants it on. So r1, r3 and r5 have one change each, and r0, r2 and r4 have none.
        test::RepositorySettingsState other;
        other.allowSquashMerge = false;
        SecretSet set;
        set.name = QStringLiteral("Ajustes");
        // The unset first field produces no line. The four values after it give the four lines
        // that sectionsAndOnlyChanges spells out.
        set.repositorySettings = RepositorySettings{std::nullopt, true, true, true, false};
        for (int i = 0; i < 6; ++i) {
            const std::string name = "acme/r" + std::to_string(i);
            c.server.addRepository(name);
            if (i % 2 == 1)
                c.server.setSettings(name, other);
            set.repositories << QString::fromStdString(name);
        }
        // A repository the server does not know, put between r2 and r3, so that a failed read
        // falls in the middle of the list and not at its end.
        set.repositories.insert(3, u"acme/gone"_s);
        c.h.state->setSecretSets({set});
        PreviewEngine &engine = c.h.state->previewEngine();

        GitHubStatusViewModel vm;
        QAbstractItemModel &rows = *vm.rows();
        RepositoryRowsWatch watch(rows, GitHubStatusRowsModel::RepositoryRole);
        // Heard before the screen hears it: the watch opens before the rows change.
        connect(&engine, &PreviewEngine::repositoryChanged, &vm,
                [&](qsizetype index) { watch.begin(engine.preview()->repositories.at(index).repository); });
        // Set before the preset is given, so that the filter is already on when the first
        // repository arrives and the hidden panels are tested from the start.
        vm.setOnlyChanges(true);
        // The place of this call matters. Direct slots run in the order they were connected, so
        // the watch has to open in a connection made before this one, and the check of the
        // finished rows has to sit in one made after it.
        vm.setServices(c.h.services.get());
        QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
        // Differences are collected and checked after the read. A QCOMPARE inside the slot would
        // only return from the slot, and the test would go on.
        QStringList wrong;
        int changes = 0;
        connect(&engine, &PreviewEngine::previewChanged, &vm, [&] {
            watch.end();
            ++changes;
            const std::optional<PresetPreview> &preview = engine.preview();
            // The signal can also come with no preview, or with that of another preset; there is
            // nothing to compare with the screen then.
            if (!preview || preview->setID != set.id)
                return;
            const QString at = QStringLiteral(" after change %1").arg(changes);
            // Rebuilds all the rows from the engine's preview after every change, at the harness
            // clock's time, and asks that the rows patched step by step read the same.
            if (shownRows(rows) != flattened(*preview, true, c.h.clock.time))
                wrong << u"rows"_s + at;
            if (vm.summaryText() != GitHubStatusViewModel::summaryText(PreviewEngine::counts(*preview)))
                wrong << vm.summaryText() + at;
            // A failed repository counts as read too: its status is done and it carries an error.
            // Otherwise the progress would never reach the total when acme/gone is in the list.
            const auto read = std::count_if(
                    preview->repositories.cbegin(), preview->repositories.cend(),
                    [](const RepositoryPreview &r) { return r.status == RepositoryPreview::Status::done; });
            // There are seven repositories, so after two of them the text is "Leyendo… 2 de 7".
            // Once the read is over the text has to be empty.
            const QString progress =
                    preview->reading ? u"Leyendo… %1 de %2"_s.arg(read).arg(preview->repositories.size()) : QString();
            if (vm.progressText() != progress)
                wrong << vm.progressText() + at;
        });

        vm.setPresetId(uuidText(set.id)); // opening the screen reads
        c.readToEnd();
        const Shown read = shown(vm.rows());
        // The preset's order is r0, r1, r2, gone, r3, r4, r5. Without the repositories that have
        // no change it leaves r1, gone, r3, r5, where acme/gone stays for its error.
        QCOMPARE(read.repositories, (QStringList{u"acme/r1"_s, u"acme/gone"_s, u"acme/r3"_s, u"acme/r5"_s}));
        QCOMPARE(texts(read.lines.value(u"acme/r3"_s)), QStringList{u"Permitir squash merging: No → Sí"_s});
        QVERIFY(!vm.showNoChanges());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
        QVERIFY2(watch.strays.isEmpty(), qPrintable(watch.strays.join(u'\n')));
        // An empty list of strays proves nothing if the watch heard no signals, so this asks that
        // it heard a fair number of them.
        QVERIFY(watch.signalsSeen > 10);

        // Turning the filter off brings back the hidden repositories and the unchanged lines from
        // the preview already held. This too has to happen without a reset.
        vm.setOnlyChanges(false);
        QCOMPARE(shownRows(rows), flattened(*engine.preview(), false, c.h.clock.time));
        QCOMPARE(resets.size(), 0);
    }

    void lineTexts()
    {
        QFETCH(PreviewLine, line);
        QFETCH(QString, text);
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-10T12:00:00Z"), Qt::ISODate);
        QCOMPARE(GitHubStatusViewModel::lineText(line, now), text);
        // The five counts are repositories, to create, to update, changed outside and with errors,
        // in that order. No setting changes here, so the sixth part that sectionsAndOnlyChanges
        // expects at the end is left out.
        QCOMPARE(GitHubStatusViewModel::summaryText(PreviewCounts{1, 2, 3, 1, 1}),
                 QStringLiteral("1 repositorio · 2 se crearán · 3 se actualizarán · 1 cambiados fuera de Talvora · "
                                "1 con errores"));
    }

    void sectionsAndOnlyChanges()
    {
        Connected c;
        c.server.addRepository("acme/same");
        c.server.addRepository("acme/other");
        test::RepositorySettingsState other;
        other.allowSquashMerge = false;
        c.server.setSettings("acme/other", other);
        SecretSet set;
        set.name = QStringLiteral("Ajustes");
        set.repositories = {QStringLiteral("acme/same"), QStringLiteral("acme/other"), QStringLiteral("acme/gone")};
        set.repositorySettings = RepositorySettings{std::nullopt, true, true, true, false};
        c.h.state->setSecretSets({set});

        GitHubStatusViewModel vm;
        vm.setServices(c.h.services.get());
        vm.setPresetId(uuidText(set.id)); // opening the screen reads
        // Checked before the event loop runs again: opening the screen has to raise the reading
        // flag at once, which readToEnd also depends on.
        QVERIFY(vm.isReading());
        c.readToEnd();
        // The preset has no secrets, so the two middle counts are 0. The one setting is
        // acme/other's squash merging, off on the server and on in the preset, and the one error
        // is acme/gone.
        QCOMPARE(vm.summaryText(),
                 QStringLiteral("3 repositorios · 0 se crearán · 0 se actualizarán · 0 cambiados "
                                "fuera de Talvora · 1 con errores · 1 ajuste cambiará"));
        Shown all = shown(vm.rows());
        QCOMPARE(all.repositories.size(), 3);
        QCOMPARE(texts(all.lines.value(u"acme/other"_s)),
                 (QStringList{QStringLiteral("Permitir merge commits: sin cambios"),
                              QStringLiteral("Permitir squash merging: No → Sí"),
                              QStringLiteral("Permitir rebase merging: sin cambios"),
                              QStringLiteral("Eliminar la rama al hacer merge: sin cambios")}));
        QCOMPARE(all.errors.value(u"acme/gone"_s),
                 QStringLiteral("No encontrado (404). Comprueba el repositorio y que el token tenga acceso a él."));

        vm.setOnlyChanges(true);
        const Shown changes = shown(vm.rows());
        // acme/same drops out because it already has every setting as wanted. acme/gone has no
        // lines either, but its error keeps it in view.
        QCOMPARE(changes.repositories, (QStringList{u"acme/other"_s, u"acme/gone"_s}));
        QCOMPARE(texts(changes.lines.value(u"acme/other"_s)),
                 QStringList{QStringLiteral("Permitir squash merging: No → Sí")});

        // Pull to refresh reads again; the kept answers come back as 304s.
        c.server.clearRequests();
        vm.refresh();
        c.readToEnd();
        // Asks for two at least, one for each repository that exists on the server.
        QVERIFY(c.server.notModifiedCount() >= 2);
    }

    // One line per switch and repository; what GitHub keeps on or does not
    // offer is no change; the summary counts what the preset's switches read.
    void securityMatrixAndSummary()
    {
        Connected c;
        c.server.addRepository("acme/site"); // public: secret scanning kept on
        test::RepositoryOptions hidden;
        hidden.isPrivate = true; // no private reporting
        c.server.addRepository("acme/app", hidden);
        // Starts from the state the server gave this repository and alters three fields, so the
        // rest keeps its defaults. With alerts on and the token at "read", two of the preset's
        // four switches already match.
        test::SecurityState app = c.server.security("acme/app");
        app.dependabotAlerts = true;
        app.advancedSecurity = true;
        app.defaultWorkflowPermissions = "read";
        c.server.setSecurity("acme/app", app);
        SecretSet set;
        set.name = QStringLiteral("Seguridad");
        set.repositories = {QStringLiteral("acme/site"), QStringLiteral("acme/app")};
        // Four fields are set and the others are left open. Each repository therefore shows
        // exactly four lines, and an open field gives no line at all.
        set.security = SecuritySettings{true,         std::nullopt, true, std::nullopt, true, WorkflowPermission::read,
                                        std::nullopt, std::nullopt};
        c.h.state->setSecretSets({set});

        GitHubStatusViewModel vm;
        vm.setServices(c.h.services.get());
        vm.setPresetId(uuidText(set.id));
        c.readToEnd();
        const Shown all = shown(vm.rows());
        // The repository is untouched, so alerts and private reports are off and the token may
        // write: three changes. Secret scanning cannot be turned off on it, and its line says so
        // instead of promising a change.
        QCOMPARE(texts(all.lines.value(u"acme/site"_s)),
                 (QStringList{u"Alertas de Dependabot: Desactivado → Activado"_s,
                              u"Escaneo de secretos: Siempre activo"_s,
                              u"Informes privados de vulnerabilidades: Desactivado → Activado"_s,
                              u"Permisos del token de los flujos de trabajo: Lectura y escritura → Lectura"_s}));
        // Here two lines already match, scanning is offered but off, and private reports are not
        // offered because the repository is private. That leaves one real change, the only line
        // the filter keeps below.
        QCOMPARE(texts(all.lines.value(u"acme/app"_s)),
                 (QStringList{u"Alertas de Dependabot: Sin cambios"_s, u"Escaneo de secretos: Desactivado → Activado"_s,
                              u"Informes privados de vulnerabilidades: No disponible en este repositorio · GitHub no "
                              u"ofrece los informes privados de vulnerabilidades en este repositorio."_s,
                              u"Permisos del token de los flujos de trabajo: Sin cambios"_s}));
        // Both parts are about acme/site, the one repository whose token may write and whose
        // alerts are off. The summary tells what was read on GitHub now, not what the apply would
        // change.
        QCOMPARE(vm.securitySummaryText(),
                 u"Seguridad: 1 repositorio da permiso de escritura al token de los flujos · 1 repositorio sin "
                 u"alertas de Dependabot"_s);

        vm.setOnlyChanges(true);
        QCOMPARE(texts(shown(vm.rows()).lines.value(u"acme/app"_s)),
                 QStringList{u"Escaneo de secretos: Desactivado → Activado"_s});

        // Without the token's switch its part is left out; without a section, the summary.
        set.security->workflowPermission.reset();
        c.h.state->setSecretSets({set});
        vm.refresh();
        c.readToEnd();
        QCOMPARE(vm.securitySummaryText(), u"Seguridad: 1 repositorio sin alertas de Dependabot"_s);
        set.security.reset();
        // The preset has no secrets or variables, so without its security section it would hold
        // nothing. The settings give it something to read, and the summary has to be empty because
        // of the missing section alone.
        set.repositorySettings = RepositorySettings::presetDefault();
        c.h.state->setSecretSets({set});
        vm.refresh();
        c.readToEnd();
        QCOMPARE(vm.securitySummaryText(), QString());
    }

    // "hace 2 horas" moves on while the screen stays open, and only then.
    void relativeTimesAdvanceWhileShown()
    {
        Connected c;
        c.server.addRepository("acme/api");
        // Created at 09:00 and updated at 10:00. With the clock at 12:00 the text says 2 hours, so
        // the age is counted from the update and not from the creation.
        c.server.plantSecret("acme/api", test::SecretDestination::Actions, "API_KEY", "2025-06-01T09:00:00Z",
                             "2025-06-01T10:00:00Z");
        c.h.clock.time = QDateTime(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);
        SecretSet set;
        set.name = QStringLiteral("API");
        set.repositories = {QStringLiteral("acme/api")};
        set.secrets = {secret("API_KEY")};
        c.h.state->setSecretSets({set});

        GitHubStatusViewModel vm;
        vm.setServices(c.h.services.get());
        // A tick every 10 ms instead of the normal pace, so the 50 ms wait below would span
        // several ticks if the timer ran while the screen is hidden.
        vm.setTimeTickInterval(std::chrono::milliseconds(10));
        vm.setPresetId(uuidText(set.id));
        c.readToEnd();
        // Reads the rows again at each call, which lets QTRY_COMPARE see a text that changes
        // later. value(0) gives an empty string when there is no line.
        const auto line = [&] { return texts(shown(vm.rows()).lines.value(u"acme/api"_s)).value(0); };
        const auto changed = [](int hours) {
            return QStringLiteral("API_KEY: Se actualizará · cambiado hace %1 horas").arg(hours);
        };
        QCOMPARE(line(), changed(2));

        // Not on view: no tick.
        c.h.clock.time = c.h.clock.time.addSecs(3600);
        // The clock stands at 13:00, so any tick in this wait would turn the text to 3 hours.
        QTest::qWait(50);
        QVERIFY(!vm.timesAdvance());
        QCOMPARE(line(), changed(2));

        // On view: at once, then with each tick of the clock.
        vm.setShown(true);
        // No waiting here: becoming visible has to bring the text up to date in the same call,
        // from 2 to 3 hours. Only the step to 4 hours is left to the timer.
        QCOMPARE(line(), changed(3));
        c.h.clock.time = c.h.clock.time.addSecs(3600);
        QTRY_COMPARE(line(), changed(4));

        vm.setShown(false);
        QVERIFY(!vm.timesAdvance());
    }

    void confirmationFromARecentRead()
    {
        Connected c;
        c.server.addRepository("acme/api");
        // Of the three secrets the preset will have, only OLD is already there. The read will
        // therefore count one update and two creations.
        c.server.setSecret("acme/api", test::SecretDestination::Actions, "OLD", "x");
        const auto clock = std::make_shared<ManualClock>();
        // Put in place before the read, so that the moment of the read and its age later on come
        // from the same clock, the one this test moves.
        c.h.state->setWaitClock(clock);
        SecretSet set;
        set.name = QStringLiteral("API");
        set.repositories = {QStringLiteral("acme/api")};
        set.secrets = {secret("OLD"), secret("NEW"), secret("OTHER")};
        c.h.state->setSecretSets({set});
        PresetEditorViewModel editor;
        editor.setServices(c.h.services.get());
        editor.setPresetId(set.id);
        const QString start = QStringLiteral("Se aplicará: ") + summary(set) + QStringLiteral(".");
        // The message without counts, used whenever there is no read to rely on. The test comes
        // back to it three times: when the read is too old, when the preset differs from the one
        // read, and after a run.
        const QString generic = start
                + QStringLiteral(" Los secretos que ya existan con el mismo nombre se "
                                 "sobrescribirán.");
        QCOMPARE(editor.confirmMessage(), generic);

        QVERIFY(editor.canCheckOnGitHub());
        editor.checkOnGitHub();
        QCOMPARE(c.h.services->navigation()->path().constLast(), Route::githubStatus(set.id));
        // checkOnGitHub only changes the route, and no screen is loaded in this test to start a
        // read on opening. The test therefore starts the engine itself.
        c.h.state->previewEngine().start(set.id);
        c.readToEnd();
        const QString fresh = start + QStringLiteral(" Se crearán 2 secretos y se actualizará 1.");
        QCOMPARE(editor.confirmMessage(), fresh);

        // Eleven minutes make the read too old. Taking them back restores the counts, so the age
        // is worked out each time the message is asked for and an old read is not thrown away.
        clock->current = clock->current.addSecs(11 * 60);
        QCOMPARE(editor.confirmMessage(), generic); // stale
        clock->current = clock->current.addSecs(-11 * 60);
        QCOMPARE(editor.confirmMessage(), fresh);
        SecretSet edited = set;
        // The read is recent, but it counted three secrets and the preset now has two. The counts
        // no longer fit, so the message falls back to the general one.
        edited.secrets.removeLast();
        c.h.state->setPreset(set.id, edited);
        QCOMPARE(editor.confirmMessage(),
                 QStringLiteral("Se aplicará: ") + summary(edited) + QStringLiteral(".")
                         + QStringLiteral(" Los secretos que ya existan con el mismo nombre se sobrescribirán."));

        // Variables are counted too; a count of one reads in the singular.
        c.server.setVariable("acme/api", "SAME", "1");
        c.server.setVariable("acme/api", "CHANGED", "old");
        // SAME already has the value "1" on the server, CHANGED has another value, and ADDED is
        // not there. That makes one creation and one update, with SAME in neither count.
        edited.variables = {VariableItem{QUuid::createUuid(), QStringLiteral("SAME"), QStringLiteral("1")},
                            VariableItem{QUuid::createUuid(), QStringLiteral("CHANGED"), QStringLiteral("new")},
                            VariableItem{QUuid::createUuid(), QStringLiteral("ADDED"), QStringLiteral("x")}};
        c.h.state->setPreset(set.id, edited);
        c.h.state->previewEngine().start(set.id);
        c.readToEnd();
        // The secrets are now OLD, which exists, and NEW, which does not: one update and one
        // creation. Each count of one takes the singular, "Se creará" and not "Se crearán".
        const QString counted = QStringLiteral("Se aplicará: ") + summary(edited) + QStringLiteral(".")
                + QStringLiteral(" Se creará 1 secreto y se actualizará 1. Se creará 1 variable y se actualizará 1.");
        QCOMPARE(editor.confirmMessage(), counted);
        // A value typed anew changes no count: the read never saw values.
        edited.secrets[0].value = QStringLiteral("otro");
        c.h.state->setPreset(set.id, edited);
        QCOMPARE(editor.confirmMessage(), counted);

        // Settings read say how many would change.
        test::RepositorySettingsState squashOff;
        // Only squash merging differs from the four values the preset sets below, hence "Cambiará
        // 1 ajuste".
        squashOff.allowSquashMerge = false;
        c.server.setSettings("acme/api", squashOff);
        edited.repositorySettings = RepositorySettings{std::nullopt, true, true, true, false};
        c.h.state->setPreset(set.id, edited);
        c.h.state->previewEngine().start(set.id);
        c.readToEnd();
        QVERIFY2(editor.confirmMessage().endsWith(u"y se actualizará 1. Cambiará 1 ajuste."_s),
                 qPrintable(editor.confirmMessage()));

        // A run on the repository since the read: the counts no longer stand.
        SecretSet other;
        // Written in another case than in the first preset on purpose: repository names have to be
        // matched without regard to case, or this run would not be seen as touching what was read.
        other.repositories = {QStringLiteral("ACME/api")};
        other.secrets = {secret("OLD")};
        c.h.state->setSecretSets({c.h.state->preset(set.id), other});
        // Waits for the run to finish. An empty failure text means that it ended without an error,
        // which has to hold before the message is looked at again.
        QCOMPARE(test::runToEnd(c.h.state->uploadEngine().start(other.id)).failure(), QString());
        QVERIFY(editor.confirmMessage().endsWith(
                QStringLiteral(" Los secretos que ya existan con el mismo nombre se sobrescribirán.")));
    }

    // "Estado en GitHub" reads only a preset that could be applied: one
    // destined to an organization that was never chosen is not offered,
    // and its screen sends nothing.
    void noStatusForAPresetWithProblems()
    {
        Connected c;
        c.server.addRepository("acme/api");
        SecretSet set;
        set.repositories = {QStringLiteral("acme/api")};
        set.secrets = {secret("TOKEN")};
        // The destination is an organization, but set.organization stays unset. That is the
        // problem which has to keep both the editor and the status screen from reading.
        set.target = SecretTarget::organization;
        c.h.state->setSecretSets({set});
        // Forgets what was sent while the harness started, so the counts at the end cover only the
        // editor and the status screen.
        c.server.clearRequests();

        PresetEditorViewModel editor;
        editor.setServices(c.h.services.get());
        editor.setPresetId(set.id);
        QVERIFY(!editor.canCheckOnGitHub());
        GitHubStatusViewModel vm;
        vm.setServices(c.h.services.get());
        vm.setPresetId(uuidText(set.id));
        QCOMPARE(vm.unavailableText(), GitHubStatusViewModel::problemsText);
        vm.refresh();
        // Nothing is expected to happen, so there is no condition to wait for. The pause gives a
        // request that was wrongly sent the time to reach the server.
        QTest::qWait(100);
        QVERIFY(!c.h.state->previewEngine().preview());
        // (The editor lists the account's organizations for its picker; nothing else goes out.)
        QCOMPARE(c.server.requests("*", "/repos/*").size(), size_t(0));
        QCOMPARE(c.server.requests("*", "/orgs/*").size(), size_t(0));

        // Once the organization is chosen it is offered and read.
        SecretSet fixed = set;
        fixed.organization = OrganizationDestination{QStringLiteral("acme"), OrganizationSecretKind::actions, false};
        c.h.state->setPreset(set.id, fixed);
        // Both models have to follow the edit by themselves: neither is given the preset again
        // after setPreset.
        QVERIFY(editor.canCheckOnGitHub());
        QCOMPARE(vm.unavailableText(), QString());
    }

    // "Eliminar de los repositorios…" on a secret row: its question, and the
    // progress sheet worded for a removal.
    void removeOneSecretFromTheEditor()
    {
        Connected c;
        for (const char *name : {"acme/a", "acme/b", "acme/c"})
            c.server.addRepository(name);
        // Only acme/a has the environment and the secret, so the other two repositories must end
        // as "No existía" and not as failures. The space in the name also takes the request
        // through URL encoding.
        c.server.addEnvironment("acme/a", "pre prod");
        c.server.setSecret("acme/a", test::SecretDestination::Environment, "API_KEY", "x", "pre prod");
        SecretSet set;
        set.name = QStringLiteral("API");
        set.repositories = {QStringLiteral("acme/a"), QStringLiteral("acme/b"), QStringLiteral("acme/c")};
        // Lower case here, while the server holds API_KEY. The question shows the name in
        // capitals, and the removal has to find the secret under that form.
        set.secrets = {secret("api_key"), secret("OTHER")};
        set.target = SecretTarget::environment;
        set.environment = QStringLiteral("pre prod");
        SecretSet single;
        single.repositories = {QStringLiteral("acme/a")};
        single.secrets = {secret("TOKEN")};
        SecretSet none;
        none.secrets = {secret("TOKEN")};
        c.h.state->setSecretSets({set, single, none});

        RemovalViewModel removal;
        removal.setServices(c.h.services.get());
        removal.setPresetId(uuidText(none.id));
        QVERIFY(!removal.available()); // no repository to remove from
        // A request while removal is not available must leave the question closed, not open one
        // about no repository.
        removal.requestSecret(uuidText(none.secrets[0].id));
        QVERIFY(!removal.shown());
        removal.setPresetId(uuidText(single.id));
        removal.requestSecret(uuidText(single.secrets[0].id));
        QCOMPARE(removal.title(), QStringLiteral("¿Eliminar «TOKEN» de 1 repositorio?"));
        // Closes the question unanswered before the next preset is set, so nothing is removed from
        // acme/a by this part.
        removal.setShown(false);

        removal.setPresetId(uuidText(set.id));
        removal.requestSecret(uuidText(set.secrets[0].id));
        QVERIFY(removal.shown());
        QCOMPARE(removal.title(), QStringLiteral("¿Eliminar «API_KEY» de 3 repositorios?"));
        QCOMPARE(removal.message(),
                 QStringLiteral("Se eliminará del entorno «pre prod» en cada repositorio del preset, y del preset "
                                "cuando ya no quede en ninguno. No se puede deshacer."));

        // Slows every answer down so that "Eliminando" stays long enough to be checked. It has to
        // be set before confirm, which starts the run.
        c.server.setLatency(std::chrono::milliseconds(300));
        UploadViewModel sheet;
        sheet.setServices(c.h.services.get());
        removal.confirm();
        QVERIFY(!removal.available()); // one run at a time
        QCOMPARE(sheet.title(), QStringLiteral("Eliminando…"));
        QCOMPARE(sheet.outcomeSymbol(), QStringLiteral("trash.circle.fill"));
        QCOMPARE(sheet.destination(), QStringLiteral("Eliminar «API_KEY» · entorno «pre prod»"));
        // The first line of the n-th repository (each has a header row and one line).
        const auto word = [&](int repository) {
            return sheet.rows()->index(2 * repository + 1, 0).data(UploadRowsModel::StatusWordRole);
        };
        // The row changes to this word only when the event loop runs, so it is polled, while the
        // sheet's title above is already right when confirm returns.
        QTRY_COMPARE(word(0).toString(), QStringLiteral("Eliminando"));
        {
            // With the sheet closed, the preset list's banner follows the removal.
            PresetListViewModel list;
            list.setServices(c.h.services.get());
            c.h.services->navigation()->setShowUploadSheet(false);
            QVERIFY(list.runBannerText().startsWith(QStringLiteral("Eliminando de «API»: ")));
            c.h.services->navigation()->setShowUploadSheet(true);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!c.h.state->uploadEngine().isUploading(), 20000);
        QCOMPARE(sheet.title(), QStringLiteral("Terminado"));
        QCOMPARE(word(0).toString(), QStringLiteral("Eliminado"));
        QCOMPARE(word(1).toString(), QStringLiteral("No existía"));
        // acme/a had the secret, acme/b and acme/c did not: 1 removed and 2 that did not exist,
        // out of 3 repositories.
        QCOMPARE(sheet.summaryText(), QStringLiteral("3 repositorios · 1 eliminado(s) · 2 no existía(n)"));
        // The name is now in none of the repositories, so it has left the preset as well, as the
        // question announced. OTHER was not part of the removal and stays.
        QCOMPARE(c.h.state->secretSets().constFirst().secrets.size(), 1);
        QCOMPARE(c.h.state->secretSets().constFirst().secrets[0].name, QStringLiteral("OTHER"));
    }

    // "Eliminar seleccionados…": the ticked names leave only the repositories
    // where they were found, and the preset keeps its own secrets.
    void removeSelectedNamesWhereFound()
    {
        Connected c;
        for (const char *name : {"acme/a", "acme/b", "acme/c"})
            c.server.addRepository(name);
        c.server.setSecret("acme/a", test::SecretDestination::Actions, "OLD", "x");
        c.server.setSecret("acme/a", test::SecretDestination::Actions, "LEGACY", "x");
        c.server.setSecret("acme/b", test::SecretDestination::Actions, "OLD", "x");
        // KEEP is what the preset holds, and acme/c has nothing else. That repository must not be
        // touched by the removal of the other names.
        c.server.setSecret("acme/c", test::SecretDestination::Actions, "KEEP", "x");
        SecretSet set;
        set.name = QStringLiteral("API");
        set.repositories = {QStringLiteral("acme/a"), QStringLiteral("acme/b"), QStringLiteral("acme/c")};
        set.secrets = {secret("KEEP")};
        c.h.state->setSecretSets({set});

        GitHubStatusViewModel vm;
        vm.setServices(c.h.services.get());
        vm.setPresetId(uuidText(set.id));
        c.readToEnd();
        QVERIFY(!vm.canRemoveSelected());
        vm.toggleSelected(QStringLiteral("KEEP")); // in the preset: not offered
        // Toggling a name that is in the preset is ignored, so such a secret cannot get into this
        // removal even when the call is made directly.
        QCOMPARE(vm.selectedCount(), 0);
        vm.toggleSelected(QStringLiteral("OLD"));
        vm.toggleSelected(QStringLiteral("LEGACY"));
        QCOMPARE(vm.selectedCount(), 2);
        // Gives the map of one line by its position in the repository's panel. It reads the rows
        // anew at each call, so it follows every tick.
        const auto line = [&](const QString &repository, int at) {
            return shown(vm.rows()).lines.value(repository).at(at).toMap();
        };
        // acme/a lists KEEP (to update), then LEGACY and OLD from GitHub only.
        QVERIFY(!line(u"acme/a"_s, 0).value(QStringLiteral("selectable")).toBool());
        QVERIFY(line(u"acme/a"_s, 1).value(QStringLiteral("selected")).toBool());
        // A tick belongs to the name and not to one row: OLD was toggled once and is ticked in
        // acme/b as well as in acme/a.
        QVERIFY(line(u"acme/b"_s, 1).value(QStringLiteral("selected")).toBool());

        QVERIFY(vm.canRemoveSelected());
        SecretSet otherDestination = set;
        // The names were found under Actions. With Dependabot as the destination, the same names
        // would mean other secrets, so removal is refused until the destination is the one that
        // was read. The ticks survive the change and back.
        otherDestination.target = SecretTarget::dependabot; // not where the names were found
        c.h.state->setPreset(set.id, otherDestination);
        QVERIFY(!vm.canRemoveSelected());
        c.h.state->setPreset(set.id, set);
        QVERIFY(vm.canRemoveSelected());
        vm.requestRemoveSelected();
        RemovalViewModel *removal = vm.removal();
        QVERIFY(removal->shown());
        // Two names over two repositories. acme/c is not counted, as neither name was found there.
        QCOMPARE(removal->title(), QStringLiteral("¿Eliminar 2 secretos de 2 repositorios?"));
        QCOMPARE(removal->message(),
                 QStringLiteral("Se eliminará de Actions, solo donde se encontró: LEGACY (1 repositorio), "
                                "OLD (2 repositorios). No se puede deshacer."));
        c.server.clearRequests();
        removal->confirm();
        QVERIFY(!removal->shown());
        QVERIFY(c.h.state->uploadEngine().isUploading());
        QTRY_VERIFY_WITH_TIMEOUT(!c.h.state->uploadEngine().isUploading(), 20000);

        std::vector<std::string> deleted;
        for (const test::RecordedRequest &r : c.server.requests("DELETE", "*"))
            deleted.push_back(r.rawPath);
        // Sorted before comparing, so the test does not depend on the order in which the run
        // reaches the repositories.
        std::sort(deleted.begin(), deleted.end());
        // Exactly three requests, although two names in two repositories could make four: LEGACY
        // was not found in acme/b, so no request is sent for it there.
        QCOMPARE(deleted,
                 (std::vector<std::string>{"/repos/acme/a/actions/secrets/LEGACY", "/repos/acme/a/actions/secrets/OLD",
                                           "/repos/acme/b/actions/secrets/OLD"}));
        QCOMPARE(c.h.state->secretSets().constFirst(), set);
        // Created only after the run has ended, and still shows its title and totals: the sheet
        // takes them from the engine and need not have watched the run.
        UploadViewModel sheet;
        sheet.setServices(c.h.services.get());
        QCOMPARE(sheet.title(), QStringLiteral("Terminado"));
        QCOMPARE(sheet.summaryText(), QStringLiteral("2 repositorios · 3 eliminado(s)"));

        // The screen reads again: the removed names and their ticks are gone.
        c.readToEnd();
        QTRY_COMPARE(vm.selectedCount(), 0);
        // Only KEEP is left for acme/a, as a secret the preset would still create there.
        QCOMPARE(shown(vm.rows()).lines.value(u"acme/a"_s).size(), 1);
    }

    // The row's actions button is reached by the keyboard; its menu asks first.
    void rowActionAsksBeforeRemoving()
    {
        // Created before the QML engine, so that warnings given while the window loads are caught
        // too and fail the check at the end.
        WarningCollector warnings;
        Connected c;
        c.server.addRepository("acme/api");
        c.server.setSecret("acme/api", test::SecretDestination::Actions, "DEPLOY_KEY", "x");
        SecretSet set;
        set.name = QStringLiteral("API");
        set.repositories = {QStringLiteral("acme/api")};
        set.secrets = {secret("DEPLOY_KEY")};
        c.h.state->setSecretSets({set});

        QQmlApplicationEngine engine;
        QQuickWindow *window = loadMainWindow(engine, c.h);
        QVERIFY(window);
        c.h.services->navigation()->setPath({Route::set(set.id)});
        QTRY_VERIFY(findItem(window, "secretActionsButton"));
        QQuickItem *button = findItem(window, "secretActionsButton");
        QTRY_VERIFY(button->isVisible());
        QCOMPARE(button->property("text").toString(), QStringLiteral("Acciones de DEPLOY_KEY"));
        // Focus with the Tab reason and then the space bar follow the way of a keyboard user.
        // Calling the button's handler would not show that it can be reached.
        button->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Space);
        QObject *menu = findNamedObject(window, "secretActionsMenu");
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("opened").toBool());
        auto *item = qobject_cast<QQuickItem *>(findNamedObject(window, "removeFromRepositoriesItem"));
        QVERIFY(item && item->isEnabled());
        // Down goes to the first entry of the opened menu and Return triggers it. The dialog that
        // opens next shows that this entry was the removal.
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Return);
        QObject *dialog = findNamedObject(window, "removalDialog");
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        auto *content = dialog->property("contentItem").value<QQuickItem *>();
        QCOMPARE(content->findChild<QQuickItem *>(QStringLiteral("dialogTitle"))->property("text").toString(),
                 QStringLiteral("¿Eliminar «DEPLOY_KEY» de 1 repositorio?"));
        QCOMPARE(content->findChild<QQuickItem *>(QStringLiteral("dialogAction"))->property("text").toString(),
                 QStringLiteral("Eliminar"));
        QVERIFY(!c.h.state->uploadEngine().isUploading()); // nothing before the answer
        QCOMPARE(c.server.requests("DELETE", "*").size(), size_t(0));
        // Runs the deletions that were put off, so a warning from an item being destroyed still
        // arrives before the list is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(warnings.warnings().isEmpty(), qPrintable(warnings.warnings().join(QLatin1Char('\n'))));
    }

    // A secret and a variable of one name, removed together, each say which
    // they are in the question and in the progress sheet.
    void secretAndVariableOfOneNameSayTheirKind()
    {
        Connected c;
        c.server.addRepository("acme/a");
        c.server.setSecret("acme/a", test::SecretDestination::Actions, "OLD", "x");
        c.server.setVariable("acme/a", "OLD", "1");
        SecretSet set;
        set.name = QStringLiteral("API");
        set.repositories = {QStringLiteral("acme/a")};
        c.h.state->setSecretSets({set});
        RemovalViewModel removal;
        removal.setServices(c.h.services.get());
        removal.setPresetId(uuidText(set.id));
        // Passes the items straight to the model, without ticks on a screen. The preset itself has
        // no secrets or variables, so the names and kinds can come only from this request.
        removal.request({RepositoryRemoval{
                QStringLiteral("acme/a"),
                {RemovalItem{QUuid::createUuid(), RemovalItem::Kind::secret, QStringLiteral("OLD"), false},
                 RemovalItem{QUuid::createUuid(), RemovalItem::Kind::variable, QStringLiteral("OLD"), false}}}});
        // Both items are called OLD, so each gets its kind in front. In
        // removeSelectedNamesWhereFound the names differ and stand alone.
        QCOMPARE(removal.message(),
                 QStringLiteral("Se eliminará de Actions, solo donde se encontró: secreto OLD (1 repositorio), "
                                "variable OLD (1 repositorio). No se puede deshacer."));
        UploadViewModel sheet;
        sheet.setServices(c.h.services.get());
        removal.confirm();
        QTRY_VERIFY_WITH_TIMEOUT(!c.h.state->uploadEngine().isUploading(), 20000);
        QStringList names;
        QStringList words;
        QAbstractItemModel *rows = sheet.rows();
        for (int i = 0; i < rows->rowCount(); ++i) {
            // Header rows are skipped: only rows of kind "line" stand for an item that is removed.
            if (rows->index(i, 0).data(UploadRowsModel::KindRole).toString() == u"line"_s) {
                names << rows->index(i, 0).data(UploadRowsModel::NameRole).toString();
                words << rows->index(i, 0).data(UploadRowsModel::StatusWordRole).toString();
            }
        }
        QCOMPARE(names, (QStringList{QStringLiteral("secreto OLD"), QStringLiteral("variable OLD")}));
        // The word agrees with the item: "Eliminado" for the secret, "Eliminada" for the variable.
        QCOMPARE(words, (QStringList{QStringLiteral("Eliminado"), QStringLiteral("Eliminada")}));
        QVERIFY(!c.server.secretValue("acme/a", test::SecretDestination::Actions, "OLD"));
        QVERIFY(c.server.variables("acme/a").empty());
    }

    // On an organization preset the row offers the organization's two actions
    // instead of the repositories' one; each reads the item, then asks
    // naming the organization and the repositories concerned.
    void organizationRowActionsAskFirst()
    {
        WarningCollector warnings;
        Connected c;
        c.server.addOrganization("acme");
        test::RepositoryOptions options;
        options.organization = true;
        for (const char *name : {"acme/a", "acme/b", "acme/c"})
            c.server.addRepository(name, options);
        // The secret can be read by acme/a and acme/b, while the preset names acme/b and acme/c.
        // With the overlap of just one, the questions below show which of the two lists they name.
        c.server.setOrganizationSecret("acme", test::SecretDestination::Actions, "DEPLOY_KEY",
                                       test::OrganizationSecretState{"x", "selected", {"acme/a", "acme/b"}});
        c.server.setOrganizationVariable("acme", "REGION", test::OrganizationSecretState{"eu", "all", {}});
        SecretSet set;
        set.name = QStringLiteral("Org");
        set.repositories = {QStringLiteral("acme/b"), QStringLiteral("acme/c")};
        set.secrets = {secret("DEPLOY_KEY")};
        set.variables = {VariableItem{QUuid::createUuid(), QStringLiteral("REGION"), QStringLiteral("eu")}};
        set.target = SecretTarget::organization;
        set.organization = OrganizationDestination{QStringLiteral("acme"), OrganizationSecretKind::actions, false};
        c.h.state->setSecretSets({set});

        QQmlApplicationEngine engine;
        QQuickWindow *window = loadMainWindow(engine, c.h);
        QVERIFY(window);
        c.h.services->navigation()->setPath({Route::set(set.id)});
        QTRY_VERIFY(findItem(window, "secretActionsButton"));
        QQuickItem *button = nullptr;
        // The secret and the variable each have a row with such a button, so the right one is
        // picked by its text.
        for (QObject *candidate : findNamedObjects(window, "secretActionsButton"))
            if (candidate->property("text").toString() == u"Acciones de DEPLOY_KEY"_s)
                button = qobject_cast<QQuickItem *>(candidate);
        QVERIFY(button);
        QTRY_VERIFY(button->isVisible());
        button->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Space);
        QObject *menu = nullptr;
        // There can be a menu for each row, so the opened one is looked for. The assignment inside
        // the macro runs at every try and leaves menu set for the lines that follow.
        QTRY_VERIFY(menu = [&]() -> QObject * {
            for (QObject *candidate : findNamedObjects(window, "secretActionsMenu"))
                if (candidate->property("opened").toBool())
                    return candidate;
            return nullptr;
        }());
        const auto menuItem = [&](const char *name) {
            return menu->findChild<QQuickItem *>(QString::fromLatin1(name));
        };
        QVERIFY(!menuItem("removeFromRepositoriesItem")->isVisible());
        QVERIFY(menuItem("removeAccessItem")->isVisible() && menuItem("removeAccessItem")->isEnabled());
        QVERIFY(menuItem("deleteFromOrganizationItem")->isEnabled());
        QCOMPARE(menuItem("deleteFromOrganizationItem")->property("text").toString(),
                 QStringLiteral("Eliminar de la organización…"));
        // Emits the entry's signal directly. The way through the keyboard is already covered by
        // rowActionAsksBeforeRemoving.
        QMetaObject::invokeMethod(menuItem("deleteFromOrganizationItem"), "triggered");

        QObject *dialog = findNamedObject(window, "removalDialog");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("title").toString(),
                 QStringLiteral("¿Eliminar el secreto «DEPLOY_KEY» de la organización acme?"));
        // Deleting the secret affects those who can read it now, so the message names acme/a and
        // acme/b as read from GitHub, and not the preset's own two repositories.
        QCOMPARE(dialog->property("message").toString(),
                 QStringLiteral("Ahora lo pueden leer 2 repositorios de la organización acme: acme/a, acme/b. Se "
                                "eliminará de GitHub y del preset. No se puede deshacer."));
        QCOMPARE(dialog->property("actionText").toString(), QStringLiteral("Eliminar"));
        QCOMPARE(c.server.requests("DELETE", "*").size(), size_t(0)); // nothing before the answer
        // Closes the question without an answer, so the secret is still there for the access
        // removal that follows.
        dialog->setProperty("shown", false);
        QTRY_VERIFY(!dialog->property("opened").toBool());

        // The access removal names the preset's repositories; a variable visible to all is refused.
        auto *removal = qobject_cast<RemovalViewModel *>(
                findNamedObject(window, "presetEditorPage")->property("removalModel").value<QObject *>());
        QVERIFY(removal);
        removal->requestAccessRemoval(uuidText(set.secrets[0].id));
        QTRY_VERIFY(dialog->property("opened").toBool());
        // The two repositories are the preset's, acme/b and acme/c, even though acme/c has no
        // access to lose.
        QCOMPARE(dialog->property("title").toString(),
                 QStringLiteral("¿Quitar a 2 repositorios el acceso al secreto «DEPLOY_KEY»?"));
        QCOMPARE(dialog->property("actionText").toString(), QStringLiteral("Quitar el acceso"));
        QVERIFY(dialog->property("message").toString().contains(u"acme/b, acme/c"_s));
        QVERIFY(dialog->property("message").toString().contains(u"organización acme"_s));
        removal->confirm();
        // Not uploading is also true before any run. Asking for isRemoval() as well makes sure
        // that the run which has ended is this removal.
        QTRY_VERIFY(!c.h.state->uploadEngine().isUploading() && c.h.state->uploadEngine().isRemoval());
        // Readers were acme/a and acme/b. Taking away acme/b and acme/c leaves acme/a, and the
        // secret itself still exists.
        QCOMPARE(c.server.organizationSecret("acme", test::SecretDestination::Actions, "DEPLOY_KEY")
                         ->selectedRepositories,
                 std::vector<std::string>{"acme/a"});

        // The variable is visible to "all", so there is no list from which two repositories could
        // be taken. The answer is a notice in its own alert, and the question must not open.
        removal->requestAccessRemoval(uuidText(set.variables[0].id));
        QObject *alert = findNamedObject(window, "removalAlert");
        QTRY_VERIFY(alert->property("opened").toBool());
        QVERIFY(alert->property("message").toString().startsWith(
                u"La variable «REGION» es visible para todos los repositorios de la organización acme"_s));
        QVERIFY(!dialog->property("opened").toBool());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(warnings.warnings().isEmpty(), qPrintable(warnings.warnings().join(QLatin1Char('\n'))));
    }

    void screenAndItsWaysIn()
    {
        WarningCollector warnings;
        Connected c;
        c.server.addRepository("acme/api");
        SecretSet set;
        set.name = QStringLiteral("Staging");
        set.repositories = {QStringLiteral("acme/api")};
        set.secrets = {secret("DEPLOY_KEY")};
        set.target = SecretTarget::environment;
        // The server has no such environment in acme/api. The read still counts the secret as one
        // to create, and the panel adds the notice about the missing environment.
        set.environment = QStringLiteral("staging");
        c.h.state->setSecretSets({set});

        QQmlApplicationEngine engine;
        QQuickWindow *window = loadMainWindow(engine, c.h);
        QVERIFY(window);
        c.h.services->navigation()->setPath({Route::set(set.id), Route::githubStatus(set.id)});
        c.readToEnd();
        QTRY_VERIFY(findItem(window, "statusSummary"));
        QTRY_COMPARE(findItem(window, "statusSummary")->property("text").toString(),
                     QStringLiteral("1 repositorio · 1 se crearán · 0 se actualizarán · 0 cambiados fuera de Talvora "
                                    "· 0 con errores"));
        QTRY_VERIFY(findItem(window, "statusNotice"));
        QCOMPARE(findItem(window, "statusNotice")->property("text").toString(), EnvironmentSection::missingText);

        // After an apply run, the progress sheet leads to the same screen.
        c.h.services->navigation()->setPath({});
        // Applies the preset with no screen open. It has to end without an error, since the second
        // summary below depends on the secret being on GitHub by then.
        QCOMPARE(test::runToEnd(c.h.state->uploadEngine().start(set.id)).failure(), QString());
        UploadViewModel upload;
        upload.setServices(c.h.services.get());
        QVERIFY(upload.canCheckOnGitHub());
        upload.checkOnGitHub();
        QVERIFY(!c.h.services->navigation()->showUploadSheet());
        // The whole path is compared: the preset's editor lies under the status screen, so going
        // back leads there and not to the list.
        QCOMPARE(c.h.services->navigation()->path(), (QList<Route>{Route::set(set.id), Route::githubStatus(set.id)}));
        c.readToEnd();
        // After the run the secret exists, so the same preset now counts one update where the
        // first read counted one creation.
        QTRY_COMPARE(findItem(window, "statusSummary")->property("text").toString(),
                     QStringLiteral("1 repositorio · 0 se crearán · 1 se actualizarán · 0 cambiados fuera de Talvora "
                                    "· 0 con errores"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(warnings.warnings().isEmpty(), qPrintable(warnings.warnings().join(QLatin1Char('\n'))));
    }
};

void TestGitHubStatus::organizationDestinationInTheEditor()
{
    Connected c;
    c.server.addOrganization("acme");
    c.server.addOrganization("beta");
    test::RepositoryOptions options;
    options.organization = true;
    c.server.addRepository("acme/a", options);
    c.server.addRepository("acme/b", options);
    c.server.addRepository("acme/c", options);
    // Read by acme/a only, while the preset names acme/b. Applying it therefore has to add one
    // repository and drop one.
    c.server.setOrganizationSecret("acme", test::SecretDestination::Actions, "DEPLOY_KEY",
                                   test::OrganizationSecretState{"viejo", "selected", {"acme/a"}});
    // A variable of the same name, read by other repositories: approvals must not mix them up.
    c.server.setOrganizationVariable("acme", "DEPLOY_KEY",
                                     test::OrganizationSecretState{"viejo", "selected", {"acme/c"}});
    SecretSet set;
    set.name = QStringLiteral("Org");
    set.secrets = {secret("DEPLOY_KEY")};
    set.variables = {VariableItem{QUuid::createUuid(), QStringLiteral("DEPLOY_KEY"), QStringLiteral("nuevo")}};
    set.repositories = {QStringLiteral("acme/b")};
    set.target = SecretTarget::organization;
    set.organization = OrganizationDestination{QStringLiteral("acme"), OrganizationSecretKind::actions, true};
    c.h.state->setSecretSets({set});

    PresetEditorViewModel editor;
    editor.setServices(c.h.services.get());
    editor.setPresetId(set.id);
    QVERIFY(editor.section<OrganizationSectionModel>()->isOrganization());
    // The names come from the server after setServices, so the list is polled until it is filled.
    QTRY_COMPARE(editor.section<OrganizationSectionModel>()->organizationOptions(),
                 (QStringList{QStringLiteral("acme"), QStringLiteral("beta")}));
    QVERIFY(editor.section<VariablesSectionModel>()->enabled());
    // Organization variables exist for Actions only.
    for (const int kind : {1, 2}) {
        editor.section<OrganizationSectionModel>()->setOrganizationKind(kind);
        QVERIFY(!editor.section<VariablesSectionModel>()->enabled());
    }
    // The loop ended on kind 2, and the preset already holds it as codespaces: the choice is
    // stored as it is made, without a separate save.
    QCOMPARE(c.h.state->preset(set.id).organization->kind, OrganizationSecretKind::codespaces);
    // Back to Actions before applying, because the preset's variable is part of the run that is
    // checked below.
    editor.section<OrganizationSectionModel>()->setOrganizationKind(0);
    QVERIFY(editor.section<VariablesSectionModel>()->enabled());

    // The confirmation names who loses access, and the run drops exactly that.
    editor.requestApply();
    // The message is complete only after the present readers have been fetched, hence the polling.
    // The secret loses acme/a and the variable acme/c; the variable's entry is marked with its
    // kind because both have the same name.
    QTRY_VERIFY(editor.confirmMessage().endsWith(
            QStringLiteral("Perderán el acceso: DEPLOY_KEY: acme/a; DEPLOY_KEY (variable): acme/c.")));
    editor.confirmApply();
    // The list of uploads must not be empty: without that condition the wait could end before the
    // run has begun.
    QTRY_VERIFY(!c.h.state->uploadEngine().isUploading() && !c.h.state->uploadEngine().uploads().isEmpty());
    // Each item has swapped its own old reader for acme/b. Had the two been mixed up, one of them
    // would have kept a repository or dropped the wrong one.
    QCOMPARE(c.server.organizationSecret("acme", test::SecretDestination::Actions, "DEPLOY_KEY")->selectedRepositories,
             (std::vector<std::string>{"acme/b"}));
    QCOMPARE(c.server.organizationVariable("acme", "DEPLOY_KEY")->selectedRepositories,
             (std::vector<std::string>{"acme/b"}));
    // One repository sees it now: acme/b was added (+1) and acme/a dropped (−1).
    QCOMPARE(c.h.state->uploadEngine().uploads().first().results.first().detail,
             QStringLiteral("visible para 1 repositorio (+1, −1)"));
}

// The status screen and the removal sheet of one preset are told nothing of
// an edit of another preset; their own preset's edits and deletion they follow.
void TestGitHubStatus::screensFollowOnlyTheirOwnPreset()
{
    Connected c;
    SecretSet shown;
    shown.repositories = {QStringLiteral("acme/a")};
    shown.secrets = {secret("TOKEN")};
    SecretSet other = shown;
    // The copy took over the id as well, so it needs a new one to count as a second preset.
    other.id = QUuid::createUuid();
    c.h.state->setSecretSets({shown, other});

    GitHubStatusViewModel status;
    status.setServices(c.h.services.get());
    status.setPresetId(uuidText(shown.id));
    RemovalViewModel removal;
    removal.setServices(c.h.services.get());
    removal.setPresetId(uuidText(shown.id));
    // The spies start after both models have their preset, so signals from the setup are not
    // counted.
    QSignalSpy statusSpy(&status, &GitHubStatusViewModel::previewChanged);
    QSignalSpy removalSpy(&removal, &RemovalViewModel::availableChanged);

    // Removes the only repository, a change that would end the availability of the removal if it
    // were made to the preset on view. That makes silence here meaningful.
    other.repositories.clear();
    c.h.state->setPreset(other.id, other);
    QCOMPARE(statusSpy.size(), 0);
    QCOMPARE(removalSpy.size(), 0);

    shown.repositories.clear();
    c.h.state->setPreset(shown.id, shown);
    // One edit gives one signal to each screen, not one for each field or service that reacts to
    // it.
    QCOMPARE(statusSpy.size(), 1);
    QCOMPARE(removalSpy.size(), 1);
    QVERIFY(!removal.available());

    c.h.state->deleteSet(shown.id);
    QCOMPARE(removalSpy.size(), 2);
    // A lower bound only: the status screen may signal more than once while its preset goes away,
    // whereas the removal model is held to a single further signal.
    QVERIFY(statusSpy.size() >= 2);
}

// Creates a GUI application, which the tests that load the main window need. The guiless main of a
// test without windows would not do here.
QTEST_MAIN(TestGitHubStatus)
#include "tst_githubstatus.moc"
