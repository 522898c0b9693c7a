// The .env import sheet: its preview, merging into the preset as secrets or
// variables, and reading a picked file.

#include "uitestsupport.h"

#include "ui/presets/importenvviewmodel.h"
#include "ui/presets/preseteditorviewmodel.h"

#include <QSignalSpy>
#include <QTest>

using namespace talvora;
using namespace talvora::testing;

// Feeds .env text to an ImportEnvViewModel by setting it, pasting it or finishing a file pick,
// then checks the outcome. Merge tests bind the view model to an editor with prepareImport before
// importItems and compare what the fixture has stored. Preview and file tests need no editor, so
// they run on a bare UiHarness and look only at the view model's own state.
class TestImportEnv : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void importAsVariables();
    void importPreviewAndEnabling_data();
    void importPreviewAndEnabling();
    void importMergesIntoThePreset();
    void importFromPickedFile();
};

void TestImportEnv::importAsVariables()
{
    SecretSet set = applicablePreset();
    EditorFixture f(set);
    const int secretsBefore = int(set.secrets.size());
    ImportEnvViewModel import;
    import.setServices(f.h.services.get());
    f.editor.prepareImport(&import);
    QVERIFY(import.canChooseDestination());
    // Destination 0 yields secrets and 1 yields variables, as the stored counts below show.
    QCOMPARE(import.destination(), 0);
    import.setDestination(1);
    QVERIFY(import.contentFooter().contains(QStringLiteral("Las variables")));
    import.setText(QStringLiteral("region=eu\nexport NODE_ENV=\"production\""));
    import.importItems();
    QCOMPARE(f.stored().secrets.size(), secretsBefore);
    QCOMPARE(f.stored().variables.size(), 2);
    // Variable names are stored in upper case: region becomes REGION. The second line loses its
    // export prefix and the quotes around production.
    QCOMPARE(f.stored().variables[0].name, QStringLiteral("REGION"));
    QCOMPARE(f.stored().variables[1].value, QStringLiteral("production"));

    // Where variables do not exist, the pairs can only become secrets.
    f.editor.setTarget(1);
    ImportEnvViewModel dependabot;
    dependabot.setServices(f.h.services.get());
    f.editor.prepareImport(&dependabot);
    QVERIFY(!dependabot.canChooseDestination());
    // The request for variables is ignored and the destination stays 0. EXTRA therefore adds one
    // secret, and the two variables are those left by the first import.
    dependabot.setDestination(1);
    QCOMPARE(dependabot.destination(), 0);
    dependabot.setText(QStringLiteral("EXTRA=1"));
    dependabot.importItems();
    QCOMPARE(f.stored().secrets.size(), secretsBefore + 1);
    QCOMPARE(f.stored().variables.size(), 2);
}

// Qt Test pairs this with the test of the same name minus _data and runs that test once per row.
void TestImportEnv::importPreviewAndEnabling_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("comments and lines without equals")
            << QStringLiteral("# API_KEY=1\n  # note\nJUST_A_WORD\nexport B") << QStringList();
    // The carriage return and the double space after export are tolerated, and a line with nothing
    // before the equals sign is skipped, leaving two names.
    QTest::newRow("names normalized, values never shown")
            << QStringLiteral("my_key=secret-1\r\nexport  db_url=\"postgres://x\"\n=orphan")
            << QStringList{QStringLiteral("MY_KEY"), QStringLiteral("DB_URL")};
}

void TestImportEnv::importPreviewAndEnabling()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);

    UiHarness h;
    h.start();
    ImportEnvViewModel import;
    import.setServices(h.services.get());
    import.setText(text);
    QCOMPARE(import.previewNames(), names);
    QCOMPARE(import.canImport(), !names.isEmpty());
    QCOMPARE(import.previewHeader(), QStringLiteral("Se importarán (%1)").arg(names.size()));
    for (const QString &name : import.previewNames())
        QVERIFY(!name.contains(QStringLiteral("secret")) && !name.contains(QStringLiteral("postgres")));

    // The spy must be attached before importItems to catch the signal. With no names to import,
    // finished is not emitted.
    QSignalSpy finished(&import, &ImportEnvViewModel::finished);
    import.importItems();
    QCOMPARE(finished.count(), names.isEmpty() ? 0 : 1);
}

void TestImportEnv::importMergesIntoThePreset()
{
    SecretSet fresh; // as addSet makes it: one blank secret
    fresh.name = QStringLiteral("Nuevo preset");
    fresh.secrets = {SecretItem{}};
    fresh.secrets.append(namedSecret(QStringLiteral("api_key"), QStringLiteral("1")));
    EditorFixture f(fresh);
    f.editor.setShowImport(true);
    ImportEnvViewModel import;
    import.setServices(f.h.services.get());
    f.editor.prepareImport(&import);

    // Paste replaces the whole text.
    import.setText(QStringLiteral("JUNK=1"));
    // API_KEY matches the existing api_key regardless of case, so its value goes from 1 to 2.
    // my_key appears twice and the last value, z, wins.
    f.h.pasteboard.offered = QStringLiteral("API_KEY=2\nmy_key=x y\nmy_key=z");
    import.paste();
    QCOMPARE(import.text(), f.h.pasteboard.offered.value());
    import.importItems();

    const SecretSet merged = f.stored();
    QCOMPARE(merged.secrets.size(), 2); // the blank row is gone
    // The match keeps its id and its original spelling; it moves from index 1 to 0 because the
    // blank row ahead of it was dropped.
    QCOMPARE(merged.secrets[0].id, fresh.secrets[1].id);
    QCOMPARE(merged.secrets[0].name, QStringLiteral("api_key"));
    QCOMPARE(merged.secrets[0].value, QStringLiteral("2"));
    QCOMPARE(merged.secrets[1].name, QStringLiteral("my_key")); // kept as parsed
    QCOMPARE(merged.secrets[1].value, QStringLiteral("z"));
}

void TestImportEnv::importFromPickedFile()
{
    UiHarness h;
    h.start();
    ImportEnvViewModel import;
    import.setServices(h.services.get());
    import.setText(QStringLiteral("KEEP=1"));
    const QUrl latin1 = QUrl::fromLocalFile(QStringLiteral("/tmp/latin1.env"));
    const QUrl good = QUrl::fromLocalFile(QStringLiteral("/tmp/good.env"));
    // In UTF-8, byte f1 must be followed by continuation bytes, so the plain o after it makes the
    // content invalid. In the next entry, c3 91 is a valid Ñ.
    h.filePicker.files.insert(latin1, QByteArray("CLAVE=a\xf1o\n"));
    h.filePicker.files.insert(good, QByteArray("A\xc3\x91O=1\n"));

    // Not UTF-8: the message, and the text stays.
    import.openFile();
    QVERIFY(import.showFileImporter());
    QVERIFY(h.filePicker.finish({latin1, std::nullopt}));
    QVERIFY(!import.showFileImporter());
    QCOMPARE(import.fileError(), QStringLiteral("No se pudo leer el archivo como texto UTF-8."));
    QCOMPARE(import.text(), QStringLiteral("KEEP=1"));

    // Unreadable: the same message.
    import.openFile();
    QVERIFY(h.filePicker.finish({QUrl::fromLocalFile(QStringLiteral("/nonexistent")), std::nullopt}));
    QCOMPARE(import.fileError(), QStringLiteral("No se pudo leer el archivo como texto UTF-8."));

    // A valid file replaces the text and clears the message.
    import.openFile();
    QVERIFY(h.filePicker.finish({good, std::nullopt}));
    QCOMPARE(import.fileError(), QString());
    QCOMPARE(import.text(), QStringLiteral("AÑO=1\n"));

    // The picker's own failure is shown as it came; cancelling changes nothing.
    import.openFile();
    QVERIFY(h.filePicker.finish({std::nullopt, QStringLiteral("Sin permiso")}));
    QCOMPARE(import.fileError(), QStringLiteral("Sin permiso"));
    import.openFile();
    // Neither a URL nor an error means cancelled. The earlier message survives, so openFile alone
    // does not clear it.
    QVERIFY(h.filePicker.finish({}));
    QCOMPARE(import.fileError(), QStringLiteral("Sin permiso"));
    QCOMPARE(import.text(), QStringLiteral("AÑO=1\n"));
    // One presentation for each openFile call: invalid text, unreadable, valid, failed and
    // cancelled.
    QCOMPARE(h.filePicker.presented, 5);
}

// The class is declared in a .cpp file, so its moc output has to be included here, after the
// definition.
QTEST_MAIN(TestImportEnv)
#include "tst_importenv.moc"
