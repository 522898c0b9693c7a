// The repository catalogue as the browser and the preset's selection show it:
// search, the typed-in candidate, selecting, headers and overlays, rows that
// follow without a reset, and pull to refresh.

#include "uitestsupport.h"

#include "ui/repositories/repositoriesviewmodel.h"
#include "ui/repositories/repositoryselectionviewmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace talvora;
using namespace talvora::testing;

namespace {

// Builds a catalogue entry with an id no earlier call has used. Building a catalogue twice from
// the same names therefore gives entries with equal names but different ids. The owner is the text
// before the first slash, which is the whole text when there is no slash.
Repository repository(const QString &fullName, bool isPrivate = false)
{
    static qint64 nextId = 1;
    Repository r;
    r.id = nextId++;
    r.fullName = fullName;
    r.isPrivate = isPrivate;
    r.owner.login = fullName.section(u'/', 0, 0);
    return r;
}

QList<Repository> catalogue(const QStringList &names)
{
    QList<Repository> list;
    for (const QString &name : names)
        list.append(repository(name));
    return list;
}

// Reduces entries to their names in the given order, so a comparison checks the order as well as
// the content.
QStringList fullNames(const QList<Repository> &repositories)
{
    QStringList names;
    for (const Repository &r : repositories)
        names.append(r.fullName);
    return names;
}

// A connected state (no request is made) with one preset whose repositories
// are `selection` and the given catalogue.
QUuid startWithPreset(UiHarness &h, const QStringList &names, const QStringList &selection)
{
    // The harness starts first and the test's data is put into the state afterwards. The returned
    // id is the one the set was constructed with, and tests use it to read the preset back from
    // the state.
    h.start();
    SecretSet set;
    set.name = QStringLiteral("Deploy");
    set.repositories = selection;
    h.state->setSecretSets({set});
    h.state->setRepositories(catalogue(names));
    return set.id;
}

// Brings the default locale back when a test changes it.
struct LocaleGuard
{
    // A default-constructed QLocale is a copy of the current default, so the guard has to be
    // created before the test calls setDefault(). The destructor also runs when a failing QCOMPARE
    // returns early, which keeps a Turkish or Greek locale from leaking into later tests.
    QLocale saved;
    ~LocaleGuard() { QLocale::setDefault(saved); }
};

} // namespace

// Tests the catalogue view models on a state filled by hand, except for the refresh test, which
// loads from a local server. Slots ending in _data fill the tables for their namesakes.
class TestRepositoryCatalogue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void repositorySearch_data();
    void repositorySearch();
    void manualCandidate_data();
    void manualCandidate();
    void toggleSelection_data();
    void toggleSelection();
    void selectAllResultsAndClear();
    void catalogueHeaderFooterAndOverlay_data();
    void catalogueHeaderFooterAndOverlay();
    void resultRowsFollowWithoutReset();
    void rowNamesSplitAtTheFirstSlash_data();
    void rowNamesSplitAtTheFirstSlash();
    void pullToRefreshWaitsForTheLoad();
};

// The catalogue search: locale-aware, case-insensitive containment of the
// query trimmed of blanks only; catalogue order kept.
void TestRepositoryCatalogue::repositorySearch_data()
{
    // The locale is a column because the same query can match different names in different
    // languages.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("header");

    const QStringList names{QStringLiteral("acme/foobar"), QStringLiteral("mona/api"), QStringLiteral("FOO-org/x"),
                            QStringLiteral("acme/tool")};
    // "Foo" is found in "foobar" and in "FOO-org"; the result keeps the order of the catalogue and
    // does not put the owner match first.
    QTest::newRow("any case, catalogue order")
            << "es_ES" << names << "Foo" << QStringList{"acme/foobar", "FOO-org/x"} << "Resultados (2)";
    QTest::newRow("empty query lists all") << "es_ES" << names << "" << names << "Repositorios (4)";
    // The filter works on the trimmed text and the header on the raw text: a tab and a no-break
    // space match all four entries, yet the title already says results.
    QTest::newRow("blanks only: everything, as results")
            << "es_ES" << names << QStringLiteral(" \t\u00A0") << names << "Resultados (4)";
    QTest::newRow("blanks trimmed at both ends")
            << "es_ES" << names << QStringLiteral("\u2003 TOOL\t") << QStringList{"acme/tool"} << "Resultados (1)";
    // Only blanks are cut off, so the line break stays part of the query and no name contains
    // "tool" followed by one.
    QTest::newRow("a line break is not trimmed")
            << "es_ES" << names << QStringLiteral("tool\n") << QStringList{} << "Resultados (0)";
    QTest::newRow("blank inside is kept") << "es_ES" << names << "acme /" << QStringList{} << "Resultados (0)";

    // The user's language decides the letter pairs.
    const QStringList turkish{QStringLiteral("ege/İZMİR-app"), QStringLiteral("ege/ISTANBUL")};
    QTest::newRow("Turkish dotted capital I")
            << "tr_TR" << turkish << "izmir" << QStringList{"ege/İZMİR-app"} << "Resultados (1)";
    QTest::newRow("Turkish dotless capital I")
            << "tr_TR" << turkish << "ıstanbul" << QStringList{"ege/ISTANBUL"} << "Resultados (1)";
    QTest::newRow("Spanish reads I as i")
            << "es_ES" << turkish << "istanbul" << QStringList{"ege/ISTANBUL"} << "Resultados (1)";
    // The capital Σ has two small forms, σ and the word-final ς. The query ends its word with ς
    // and must still match.
    QTest::newRow("Greek final sigma") << "el_GR" << QStringList{QStringLiteral("ΟΔΟΣ/api")} << "οδος/"
                                       << QStringList{"ΟΔΟΣ/api"} << "Resultados (1)";
}

void TestRepositoryCatalogue::repositorySearch()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, names);
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    QFETCH(QString, header);

    // The guard comes before setDefault() so that it saves the old locale. The new one is in place
    // before the browser is created, whatever moment the browser reads it at.
    LocaleGuard guard;
    QLocale::setDefault(QLocale(locale));
    UiHarness h;
    h.start();
    h.state->setRepositories(catalogue(names));
    RepositoriesViewModel browser;
    browser.setServices(h.services.get());
    browser.setQuery(query);

    // The filtered list, the row model and the number in the header are three views of one search
    // and have to agree.
    QCOMPARE(fullNames(browser.filteredRepositories()), expected);
    QCOMPARE(browser.results()->count(), expected.size());
    QCOMPARE(browser.catalogueHeader(), header);
}

void TestRepositoryCatalogue::manualCandidate_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("selection");
    // The two screens get separate columns because the picker also looks at the preset's
    // selection, while the browser has none to look at.
    QTest::addColumn<QString>("browserCandidate"); // empty: none
    QTest::addColumn<QString>("selectionCandidate");

    const QStringList none;
    QTest::newRow("not in the catalogue") << "acme/newrepo" << none << "acme/newrepo"
                                          << "acme/newrepo";
    QTest::newRow("trimmed, case kept") << " Acme/NewRepo\t" << none << "Acme/NewRepo"
                                        << "Acme/NewRepo";
    // Counting the pieces that are not empty explains the expected values: "acme//newrepo" has two
    // and is kept as typed, "acme/new/repo" has three, "/newrepo" and "acme" have one. Only two
    // pieces make a candidate.
    QTest::newRow("extra slashes kept") << "acme//newrepo" << none << "acme//newrepo"
                                        << "acme//newrepo";
    QTest::newRow("a space inside") << "acme/new repo" << none << ""
                                    << "";
    QTest::newRow("no slash") << "acme" << none << ""
                              << "";
    QTest::newRow("empty owner") << "/newrepo" << none << ""
                                 << "";
    QTest::newRow("three pieces") << "acme/new/repo" << none << ""
                                  << "";
    // The catalogue is searched ignoring case, so "ACME/Tool" is the listed "acme/tool" and gets
    // no second row as a candidate.
    QTest::newRow("in the catalogue in another case") << "ACME/Tool" << none << ""
                                                      << "";
    // The browser can still open a repository that the preset already holds; the picker has
    // nothing left to add.
    QTest::newRow("already selected in another case") << "acme/newrepo" << QStringList{"ACME/NewRepo"} << "acme/newrepo"
                                                      << "";
    // Unlike the tab in the case above, the line break is not trimmed, and as whitespace inside
    // the text it rules the candidate out.
    QTest::newRow("a trailing line break") << "acme/newrepo\n"
                                           << none << ""
                                           << "";
}

void TestRepositoryCatalogue::manualCandidate()
{
    QFETCH(QString, query);
    QFETCH(QStringList, selection);
    QFETCH(QString, browserCandidate);
    QFETCH(QString, selectionCandidate);

    UiHarness h;
    // Both screens share one state and get the same query, so a difference between their
    // candidates can come only from the selection.
    const QUuid id = startWithPreset(h, {QStringLiteral("acme/tool"), QStringLiteral("mona/api")}, selection);
    RepositoriesViewModel browser;
    browser.setServices(h.services.get());
    RepositorySelectionViewModel picker;
    picker.setServices(h.services.get());
    picker.setPresetId(uuidText(id));
    browser.setQuery(query);
    picker.setQuery(query);

    // Turns the table's empty text into an empty optional. An optional that holds an empty string
    // would not compare equal to one that holds nothing.
    const auto candidate = [](const QString &text) {
        return text.isEmpty() ? std::optional<QString>() : std::optional<QString>(text);
    };
    QCOMPARE(browser.manualCandidate(), candidate(browserCandidate));
    QCOMPARE(picker.manualCandidate(), candidate(selectionCandidate));
    // The screens name different actions for the same text, opening in the browser and adding in
    // the picker, and the title is empty when there is no candidate.
    QCOMPARE(browser.candidateTitle(),
             browserCandidate.isEmpty() ? QString() : QStringLiteral("Abrir «%1»").arg(browserCandidate));
    QCOMPARE(picker.candidateTitle(),
             selectionCandidate.isEmpty() ? QString() : QStringLiteral("Añadir «%1»").arg(selectionCandidate));
    // A catalogue entry typed in another case is still listed.
    if (query == QStringLiteral("ACME/Tool"))
        QCOMPARE(fullNames(browser.filteredRepositories()), QStringList{"acme/tool"});
}

void TestRepositoryCatalogue::toggleSelection_data()
{
    // Each case is a selection, the text in the search field and the name toggled, followed by the
    // selection, search text and manual additions expected afterwards.
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("queryAfter");
    QTest::addColumn<QStringList>("manualAfter");

    // The preset holds the same repository in two spellings. Toggling it off has to drop both, or
    // the row would still show as selected.
    QTest::newRow("removes every match ignoring case") << QStringList{"Acme/Tool", "mona/api", "acme/TOOL"} << ""
                                                       << "acme/tool" << QStringList{"mona/api"} << "" << QStringList{};
    QTest::newRow("appends the catalogue spelling; the search stays")
            << QStringList{"mona/api"} << "tool"
            << "acme/tool" << QStringList{"mona/api", "acme/tool"} << "tool" << QStringList{};
    // The trimmed search text equals the toggled name, so this is the candidate row: adding it
    // empties the search. As the name is not in the catalogue, it shows up among the manual
    // additions.
    QTest::newRow("adding the candidate appends it and clears the search")
            << QStringList{"mona/api"} << " acme/NewRepo "
            << "acme/NewRepo" << QStringList{"mona/api", "acme/NewRepo"} << "" << QStringList{"acme/NewRepo"};
    // Here the name matches the search text too, but it is being removed, and a removal leaves the
    // search alone.
    QTest::newRow("removing a manual addition keeps the search")
            << QStringList{"acme/newrepo", "mona/api"} << "acme/newrepo"
            << "ACME/NewRepo" << QStringList{"mona/api"} << "acme/newrepo" << QStringList{};
}

void TestRepositoryCatalogue::toggleSelection()
{
    QFETCH(QStringList, selection);
    QFETCH(QString, query);
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    QFETCH(QString, queryAfter);
    QFETCH(QStringList, manualAfter);

    UiHarness h;
    const QUuid id = startWithPreset(h, {QStringLiteral("acme/tool"), QStringLiteral("mona/api")}, selection);
    RepositorySelectionViewModel picker;
    picker.setServices(h.services.get());
    picker.setPresetId(uuidText(id));
    picker.setQuery(query);
    // Opening the screen and typing give no haptic feedback, so the count of 1 further down
    // belongs to the toggle.
    QCOMPARE(h.haptics.selections, 0);

    picker.toggleSelection(name);
    // The expected selection is read from the state and from the picker, which shows that the
    // picker keeps no private copy waiting to be saved.
    QCOMPARE(h.state->preset(id).repositories, expected); // written through at once
    QCOMPARE(picker.selection(), expected);
    QCOMPARE(picker.query(), queryAfter);
    QCOMPARE(picker.manualAdditions(), manualAfter);
    QCOMPARE(h.haptics.selections, 1);
    // The number is the size of the selection, not of the results: with one entry left the title
    // is "1 seleccionados", and an empty selection brings back the plain title.
    QCOMPARE(picker.title(),
             expected.isEmpty() ? QStringLiteral("Repositorios")
                                : QStringLiteral("%1 seleccionados").arg(expected.size()));
    // The catalogue rows show the new state.
    for (int row = 0; row < picker.results()->rowCount(); ++row) {
        const QModelIndex index = picker.results()->index(row, 0);
        const QString fullName = index.data(RepositoryResultsModel::FullNameRole).toString();
        // Works the mark out anew from the expected names, ignoring case, instead of asking the
        // picker. The rows run over what the search leaves: one for "tool", both entries once the
        // search is cleared.
        const bool selected = std::any_of(expected.cbegin(), expected.cend(), [&](const QString &n) {
            return n.compare(fullName, Qt::CaseInsensitive) == 0;
        });
        QCOMPARE(index.data(RepositoryResultsModel::SelectedRole).toBool(), selected);
    }
}

// Takes one preset through selecting the results of a search, clearing the selection, and losing
// the preset while the picker is still open.
void TestRepositoryCatalogue::selectAllResultsAndClear()
{
    UiHarness h;
    const QUuid id = startWithPreset(h,
                                     {QStringLiteral("acme/tool"), QStringLiteral("mona/api"),
                                      QStringLiteral("acme/foobar"), QStringLiteral("acme/web")},
                                     {QStringLiteral("ACME/foobar")});
    RepositorySelectionViewModel picker;
    picker.setServices(h.services.get());
    picker.setPresetId(uuidText(id));
    QCOMPARE(picker.selectAllTitle(), QStringLiteral("Seleccionar todos"));

    picker.setQuery(QStringLiteral("acme"));
    QCOMPARE(picker.selectAllTitle(), QStringLiteral("Seleccionar resultados"));
    QVERIFY(picker.canSelectAll());
    picker.selectAllResults();
    // "acme" finds tool, foobar and web. foobar is already selected as "ACME/foobar", so it keeps
    // its spelling and its first place, and the other two are appended in catalogue order: 3 in
    // total.
    QCOMPARE(h.state->preset(id).repositories, (QStringList{"ACME/foobar", "acme/tool", "acme/web"}));
    QCOMPARE(picker.query(), QStringLiteral("acme"));
    QCOMPARE(picker.title(), QStringLiteral("3 seleccionados"));

    // Nothing to select without results; the raw text names the button.
    picker.setQuery(QStringLiteral("  "));
    QCOMPARE(picker.selectAllTitle(), QStringLiteral("Seleccionar resultados"));
    // The button keeps its title from the text typed, but whether it can be used depends on there
    // being results.
    picker.setQuery(QStringLiteral("zzz"));
    QVERIFY(!picker.canSelectAll());

    QVERIFY(picker.canClearSelection());
    picker.clearSelection();
    QCOMPARE(h.state->preset(id).repositories, QStringList{});
    QVERIFY(!picker.canClearSelection());
    QCOMPARE(picker.title(), QStringLiteral("Repositorios"));
    // One for selecting the results and one for clearing; the changes of the query in between add
    // none.
    QCOMPARE(h.haptics.selections, 2);

    // A preset deleted meanwhile: the writes are dropped.
    h.state->deleteSet(id);
    QVERIFY(!picker.exists());
    // Toggling writes the whole selection back to the preset. With the preset gone the write must
    // not bring it back, so the state stays empty.
    picker.toggleSelection(QStringLiteral("acme/tool"));
    QVERIFY(h.state->secretSets().isEmpty());
}

void TestRepositoryCatalogue::catalogueHeaderFooterAndOverlay_data()
{
    QTest::addColumn<bool>("selectionScreen");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<QString>("overlay");
    QTest::addColumn<QString>("header");

    const QStringList two{"acme/tool", "mona/api"};
    const QStringList none;
    // The five cases run on both screens, which must agree on them, and the prefix keeps the row
    // names distinct so that a failure tells which screen it was. The two cases after the loop are
    // those where the selection makes a difference.
    for (const bool picker : {false, true}) {
        const char *screen = picker ? "selection: " : "browser: ";
        // The loading overlay is for an empty catalogue. In the next case a refresh over two
        // entries leaves them visible and shows no overlay.
        QTest::newRow(QByteArray(screen).append("first load").constData())
                << picker << none << true << "" << none << "loading"
                << "";
        QTest::newRow(QByteArray(screen).append("refresh with entries").constData())
                << picker << two << true << "" << none << "none"
                << "Repositorios (2)";
        QTest::newRow(QByteArray(screen).append("empty catalogue").constData())
                << picker << none << false << "" << none << "empty"
                << "";
        QTest::newRow(QByteArray(screen).append("no results").constData())
                << picker << two << false << "zzz" << none << "noResults"
                << "Resultados (0)";
        // The text matches no entry, but it is a valid candidate, and its row takes the place of
        // the message about no results.
        QTest::newRow(QByteArray(screen).append("a candidate instead of results").constData())
                << picker << two << false << "acme/new" << none << "none"
                << "Resultados (0)";
    }
    // A selected name missing from the catalogue is listed as a manual addition, so the picker is
    // not empty even though the catalogue is. The browser, in the next case, ignores the selection
    // and shows the empty state.
    QTest::newRow("selection: manual additions instead of the empty state")
            << true << none << false << "" << QStringList{"acme/newrepo"} << "none"
            << "";
    QTest::newRow("browser: selection plays no part")
            << false << none << false << "" << QStringList{"acme/newrepo"} << "empty"
            << "";
}

void TestRepositoryCatalogue::catalogueHeaderFooterAndOverlay()
{
    QFETCH(bool, selectionScreen);
    QFETCH(QStringList, names);
    QFETCH(bool, loading);
    QFETCH(QString, query);
    QFETCH(QStringList, selection);
    QFETCH(QString, overlay);
    QFETCH(QString, header);

    UiHarness h;
    const QUuid id = startWithPreset(h, names, selection);
    // The flag is set by hand, so the loading state holds still for the checks and no request is
    // needed.
    h.state->setLoadingRepositories(loading);
    // Held through the common base class, so the checks below are written once for both screens.
    std::unique_ptr<RepositoryCatalogueViewModel> vm;
    if (selectionScreen) {
        auto picker = std::make_unique<RepositorySelectionViewModel>();
        // The preset is set before the services here and after them in the other tests, so the
        // picker has to accept either order.
        picker->setPresetId(uuidText(id));
        vm = std::move(picker);
    } else {
        vm = std::make_unique<RepositoriesViewModel>();
    }
    vm->setServices(h.services.get());
    vm->setQuery(query);

    QCOMPARE(vm->overlayName(), overlay);
    QCOMPARE(vm->catalogueHeader(), header);
    if (overlay == QStringLiteral("noResults"))
        QCOMPARE(vm->noResultsTitle(), QStringLiteral("Sin resultados para «%1»").arg(query));

    // The footer follows the account filter; the error row the last failure.
    QCOMPARE(vm->catalogueFooter(), QString());
    // Attached after the footer was found empty, so the single signal belongs to the new settings,
    // which name an account to filter by.
    QSignalSpy footer(vm.get(), &RepositoryCatalogueViewModel::catalogueFooterChanged);
    h.state->setSettings({QStringLiteral("https://github.com"), QStringLiteral("mi-org"), QStringLiteral("mona")});
    QCOMPARE(footer.count(), 1);
    QCOMPARE(vm->catalogueFooter(),
             QStringLiteral("Solo se muestran los repositorios de mi-org. Puedes cambiarlo en Ajustes."));
    h.state->setRepositoriesError(QStringLiteral("Sin conexión."));
    QCOMPARE(vm->errorText(), QStringLiteral("Sin conexión."));
    // The count offered to the view must match the list whichever case is running, including those
    // with no rows.
    QCOMPARE(vm->resultCount(), int(vm->filteredRepositories().size()));
}

// The rows follow every query and a new catalogue through row signals only,
// and always equal a plain filter of the catalogue.
void TestRepositoryCatalogue::resultRowsFollowWithoutReset()
{
    UiHarness h;
    h.start();
    QStringList names;
    // Three owners with the same seven repositories give 21 names, so most queries hit several
    // places and the rows to add or remove are scattered.
    for (const char *owner : {"acme", "Mona", "zeta-org"})
        for (const char *repo : {"api", "web", "tool", "docs", "apiary", "webhooks", "blog"})
            names << QStringLiteral("%1/%2").arg(QLatin1String(owner), QLatin1String(repo));
    h.state->setRepositories(catalogue(names));

    RepositoriesViewModel browser;
    browser.setServices(h.services.get());
    RepositoryResultsModel *rows = browser.results();
    QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    QSignalSpy removals(rows, &QAbstractItemModel::rowsRemoved);

    // A plain filter written apart from the model, to compare the rows with. `from` is a parameter
    // because the names change when the catalogue is reloaded.
    const auto expected = [&](const QString &query, const QStringList &from) {
        QStringList out;
        for (const QString &name : from)
            if (name.contains(query.trimmed(), Qt::CaseInsensitive))
                out << name;
        return out;
    };
    // Reads the names back through the rows, so it sees what a view would, and not the view
    // model's own list.
    const auto shown = [&] {
        QStringList out;
        for (int row = 0; row < rows->rowCount(); ++row)
            out << rows->index(row, 0).data(RepositoryResultsModel::FullNameRole).toString();
        return out;
    };
    // Each query starts from the rows the one before it left. The order therefore matters: it
    // narrows ("a" to "apia"), widens again, empties the search, and jumps between texts that
    // share few results.
    for (const char *query : {"a", "ap", "api", "apia", "api", "w", "we", "", "o", "MONA/", "zeta-org/api", "e", "t",
                              "", "s", "web", "b"}) {
        browser.setQuery(QString::fromLatin1(query));
        QCOMPARE(shown(), expected(QString::fromLatin1(query), names));
    }
    QVERIFY(removals.count() > 0);

    // Narrowing removes runs, never the rows that stay.
    browser.setQuery(QStringLiteral("api"));
    // Clears the earlier counts. "api" shows api and apiary for each owner; "apia" keeps apiary,
    // so the three api rows leave from between rows that stay, and no two of them can share a
    // signal.
    removals.clear();
    browser.setQuery(QStringLiteral("apia"));
    QCOMPARE(removals.count(), 3); // one run per owner

    // A reloaded catalogue: one entry gone, two new, one moved.
    QStringList reloaded = names;
    reloaded.removeAll(QStringLiteral("Mona/api"));
    reloaded.insert(0, QStringLiteral("new/apiary"));
    reloaded.append(QStringLiteral("acme/apiary2"));
    // With "apia" still in the search field the rows become new/apiary, zeta-org/apiary,
    // acme/apiary, Mona/apiary, acme/apiary2. The Mona/api entry that left was not showing, so its
    // loss becomes visible with the later "api".
    reloaded.move(reloaded.indexOf(QStringLiteral("zeta-org/apiary")), 1);
    // The entries are built afresh and carry new ids under the old names, as the counter in
    // repository() runs on.
    h.state->setRepositories(catalogue(reloaded));
    QCOMPARE(shown(), expected(QStringLiteral("apia"), reloaded));
    for (const char *query : {"api", "", "web", "z"}) {
        browser.setQuery(QString::fromLatin1(query));
        QCOMPARE(shown(), expected(QString::fromLatin1(query), reloaded));
    }
    // Counts from the first query on, so it covers the searches and the reload together.
    QCOMPARE(resets.count(), 0);
}

void TestRepositoryCatalogue::rowNamesSplitAtTheFirstSlash_data()
{
    // The first slash divides owner from name. When one side is empty, the other becomes the name
    // and the owner is left empty.
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("owner");

    QTest::newRow("owner and name") << "acme/tool"
                                    << "tool"
                                    << "acme";
    QTest::newRow("only the first slash") << "a/b/c"
                                          << "b/c"
                                          << "a";
    QTest::newRow("no slash") << "tool"
                              << "tool"
                              << "";
    QTest::newRow("empty owner dropped") << "/tool"
                                         << "tool"
                                         << "";
    // The text before the slash moves over to the name, so the row does not appear without a
    // title.
    QTest::newRow("empty name dropped") << "acme/"
                                        << "acme"
                                        << "";
    // Only the first slash divides; the second stays at the start of the name, as in "a/b/c",
    // where the name is "b/c".
    QTest::newRow("doubled slash") << "acme//tool"
                                   << "/tool"
                                   << "acme";
}

void TestRepositoryCatalogue::rowNamesSplitAtTheFirstSlash()
{
    QFETCH(QString, fullName);
    QFETCH(QString, name);
    QFETCH(QString, owner);

    const RepositoryNameParts parts = splitFullName(fullName);
    QCOMPARE(parts.name, name);
    QCOMPARE(parts.owner, owner);

    // The browser's rows show the same pieces.
    RepositoryResultsModel rows;
    // The model is filled directly, without a view model or state. The second, public entry shows
    // that the private mark belongs to its own row.
    rows.setCatalogue({repository(fullName, true), repository(QStringLiteral("acme/public"))});
    QCOMPARE(rows.index(0).data(RepositoryResultsModel::NameRole).toString(), name);
    QCOMPARE(rows.index(0).data(RepositoryResultsModel::OwnerRole).toString(), owner);
    QCOMPARE(rows.index(0).data(RepositoryResultsModel::IsPrivateRole).toBool(), true);
    QCOMPARE(rows.index(1).data(RepositoryResultsModel::IsPrivateRole).toBool(), false);
}

// Follows a refresh from the pull to the end of the load, then closes the screen in the middle of
// a second one.
void TestRepositoryCatalogue::pullToRefreshWaitsForTheLoad()
{
    test::TestGitHubServer server;
    server.start();
    server.addRepositories(2);
    // The delay keeps the load running long enough for the states in between to be seen, and for
    // the screen to be destroyed before the answer arrives.
    server.setLatency(std::chrono::milliseconds(300));
    UiHarness h;
    storeConnection(h, {QString::fromStdString(server.baseURL()), QString(), QStringLiteral("mona-dev")},
                    test::kDefaultTestToken);
    h.start();
    // Kept in a unique_ptr so that the test can destroy the screen while the harness and its state
    // live on.
    auto browser = std::make_unique<RepositoriesViewModel>();
    browser->setServices(h.services.get());
    QCOMPARE(browser->overlayName(), QStringLiteral("empty")); // shown without loading by itself
    QCOMPARE(h.network.requests, 0);

    browser->refresh();
    // Read before the event loop runs again, so refresh() must set the mark itself. The catalogue
    // is still empty, which is why the loading overlay shows as well.
    QVERIFY(browser->isRefreshing());
    QCOMPARE(browser->overlayName(), QStringLiteral("loading"));
    QTRY_COMPARE(h.state->repositories().size(), 2);
    // Waited for separately, because the entries may be in the state before the screen ends its
    // refresh.
    QTRY_VERIFY(!browser->isRefreshing());
    QCOMPARE(browser->catalogueHeader(), QStringLiteral("Repositorios (2)"));

    // A screen closed during the load is left alone when it ends.
    browser->refresh();
    // The load belongs to the state and goes on without the screen. Waiting for its end lets the
    // answer come in with the view model gone; a callback that still used it would fail here.
    browser.reset();
    QTRY_VERIFY(!h.state->isLoadingRepositories());
}

QTEST_MAIN(TestRepositoryCatalogue)
#include "tst_repositorycatalogue.moc"
