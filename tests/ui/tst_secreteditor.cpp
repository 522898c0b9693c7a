// The secret editor sheet opened from the preset editor: name messages, the
// forms of the value, paste, cancel and saving in place.

#include "uitestsupport.h"

#include "ui/presets/preseteditorviewmodel.h"
#include "ui/presets/sections/secretssectionmodel.h"
#include "ui/presets/secreteditorviewmodel.h"

#include <QSignalSpy>
#include <QTest>

using namespace talvora;
using namespace talvora::testing;

// Drives the secret editor sheet without any visible interface and checks what ends up in the
// stored preset. Each test builds a SecretSet, loads it into an EditorFixture, opens a new or
// existing secret through the secrets section, and lets prepareEditor fill a
// SecretEditorViewModel. The order matters: add() or edit() comes first, because it determines
// what prepareEditor hands to the sheet. Results are then read from the sheet's properties, from
// its finished signal and from f.stored(). Two tests are table driven, and the third walks one
// secret through paste, cancel and save.
class TestSecretEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with the one of the same name ending in _data, calls that first, and
    // then runs the test once per row. Renaming only one of the pair breaks the link.
    void secretNameMessages_data();
    void secretNameMessages();
    void secretValueForms_data();
    void secretValueForms();
    void secretEditorChangesPasteAndCancel();
};

void TestSecretEditor::secretNameMessages_data()
{
    // Column names and types must match the QFETCH lines in the test, since the lookup is made by
    // name at run time.
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("canSave");

    const QString invalid = QStringLiteral("Solo letras, números y guion bajo (_).");
    const QString required = QStringLiteral("El nombre es obligatorio.");
    const QString taken = QStringLiteral("Ya hay otro secreto con este nombre.");
    // The preset also holds API_KEY; the secret being edited is OWN_KEY.
    QTest::newRow("new, not typed yet") << true << QString() << QString() << false;
    // Outer blanks are trimmed but inner ones are not, so "api key" is invalid while " db_url "
    // below can be saved as DB_URL.
    QTest::newRow("new, inner blank") << true << QStringLiteral("api key") << invalid << false;
    QTest::newRow("new, lower case") << true << QStringLiteral(" db_url ") << QString() << true;
    QTest::newRow("new, blanks only") << true << QStringLiteral(" \t ") << required << false;
    // The prefix is matched regardless of case: the lower-case github_x is refused too.
    QTest::newRow("new, reserved prefix")
            << true << QStringLiteral("github_x") << QStringLiteral("No puede empezar por GITHUB_.") << false;
    // An empty name is reported here but not in the first row, where a new secret has yet to be
    // typed. Neither can be saved.
    QTest::newRow("existing, emptied") << false << QString() << required << false;
    QTest::newRow("existing, another's name in other case") << false << QStringLiteral("Api_Key") << taken << false;
    // The duplicate check must leave out the secret being edited, otherwise own_key would clash
    // with its own OWN_KEY and no secret could be saved without renaming it.
    QTest::newRow("existing, keeps its own name") << false << QStringLiteral("own_key") << QString() << true;
}

void TestSecretEditor::secretNameMessages()
{
    QFETCH(bool, isNew);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(bool, canSave);

    SecretSet set = applicablePreset();
    // The appended secret lands at index 1, which the edit() call and the checks after saving rely
    // on.
    set.secrets.append(namedSecret(QStringLiteral("OWN_KEY")));
    EditorFixture f(set);
    if (isNew)
        f.editor.section<SecretsSectionModel>()->add();
    else
        f.editor.section<SecretsSectionModel>()->edit(uuidText(set.secrets[1].id));
    SecretEditorViewModel sheet;
    sheet.setServices(f.h.services.get());
    f.editor.section<SecretsSectionModel>()->prepareEditor(&sheet);
    QCOMPARE(sheet.isNew(), isNew);
    QCOMPARE(sheet.confirmTitle(), isNew ? QStringLiteral("Añadir") : QStringLiteral("Guardar"));

    sheet.setName(name);
    QCOMPARE(sheet.nameMessage(), message);
    QCOMPARE(sheet.canSave(), canSave);
    // The footer shows the general hint until there is a message, which then takes its place.
    QCOMPARE(sheet.nameFooter(),
             message.isEmpty() ? QStringLiteral("Letras, números y guion bajo. Se guarda en mayúsculas.") : message);

    // Saving is refused while it may not; otherwise the name goes in normalized.
    QSignalSpy finished(&sheet, &SecretEditorViewModel::finished);
    // The spy has to exist before save(), as it counts only signals emitted after its
    // construction.
    sheet.save();
    QCOMPARE(finished.count(), canSave ? 1 : 0);
    if (canSave) {
        const SecretItem &saved = isNew ? f.stored().secrets.constLast() : f.stored().secrets.at(1);
        QCOMPARE(saved.name, name.trimmed().toUpper());
        // The preset starts with two secrets, so adding gives 3 and editing stays at 2.
        QCOMPARE(f.stored().secrets.size(), isNew ? 3 : 2);
    } else {
        // A refused save must leave the entire preset as it was, not just the secret's name.
        QCOMPARE(f.stored(), set);
    }
}

void TestSecretEditor::secretValueForms_data()
{
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("form");
    QTest::addColumn<QString>("hiddenText");

    using VM = SecretEditorViewModel;
    QTest::newRow("new: editor") << true << QString() << int(VM::Editor) << QString();
    QTest::newRow("single line: masked") << false << QStringLiteral("s3cr3t") << int(VM::Masked) << QString();
    QTest::newRow("empty: masked") << false << QString() << int(VM::Masked) << QString();
    QTest::newRow("three lines: hidden") << false << QStringLiteral("a\nb\nc") << int(VM::HiddenMultiline)
                                         << QStringLiteral("Valor multilínea oculto (3 líneas)");
    // Lines are counted as line feeds plus one: "a\nb\nc" has two feeds and gives 3, and this
    // value has a single feed at its end and gives 2. Even one trailing feed therefore makes the
    // value multiline instead of masked.
    QTest::newRow("trailing line feed counts") << false << QStringLiteral("-----KEY-----\n") << int(VM::HiddenMultiline)
                                               << QStringLiteral("Valor multilínea oculto (2 líneas)");
}

void TestSecretEditor::secretValueForms()
{
    QFETCH(bool, isNew);
    QFETCH(QString, value);
    QFETCH(int, form);
    QFETCH(QString, hiddenText);

    SecretSet set = applicablePreset();
    set.secrets[0].value = value;
    EditorFixture f(set);
    if (isNew)
        f.editor.section<SecretsSectionModel>()->add();
    else
        f.editor.section<SecretsSectionModel>()->edit(uuidText(set.secrets[0].id));
    SecretEditorViewModel sheet;
    f.editor.section<SecretsSectionModel>()->prepareEditor(&sheet);

    QCOMPARE(sheet.title(), isNew ? QStringLiteral("Nuevo secreto") : QStringLiteral("Editar secreto"));
    // A new secret starts revealed, which is why its first form is the editor. An existing one
    // starts hidden.
    QCOMPARE(sheet.reveal(), isNew);
    QCOMPARE(int(sheet.valueForm()), form);
    if (!hiddenText.isEmpty())
        QCOMPARE(sheet.hiddenValueText(), hiddenText);
    // "Mostrar valor" always turns the control into the editor and back.
    sheet.setReveal(true);
    QCOMPARE(sheet.valueForm(), SecretEditorViewModel::Editor);
    sheet.setReveal(false);
    // Once hidden, the form depends on the value. A new secret is still empty here, so it becomes
    // Masked rather than returning to its initial Editor form.
    QCOMPARE(int(sheet.valueForm()), isNew ? int(SecretEditorViewModel::Masked) : form);
}

void TestSecretEditor::secretEditorChangesPasteAndCancel()
{
    SecretSet set = applicablePreset();
    set.secrets.append(namedSecret(QStringLiteral("SECOND"), QStringLiteral("old")));
    EditorFixture f(set);
    f.editor.section<SecretsSectionModel>()->edit(uuidText(set.secrets[1].id));
    QVERIFY(f.editor.section<SecretsSectionModel>()->isEditing());
    SecretEditorViewModel sheet;
    sheet.setServices(f.h.services.get());
    f.editor.section<SecretsSectionModel>()->prepareEditor(&sheet);
    // Nothing has changed since prepareEditor, so the sheet may be dismissed.
    QVERIFY(sheet.dismissible());

    // Paste replaces the whole value; an empty clipboard changes nothing.
    f.h.pasteboard.offered = QStringLiteral("line 1\nline 2");
    sheet.paste();
    QCOMPARE(sheet.value(), QStringLiteral("line 1\nline 2"));
    QVERIFY(!sheet.dismissible());
    f.h.pasteboard.offered.reset();
    sheet.paste();
    QCOMPARE(sheet.value(), QStringLiteral("line 1\nline 2"));
    sheet.setValue(QStringLiteral("old"));
    // Dismissible follows a comparison with the initial content, not a flag set by the first edit:
    // restoring "old" clears the change left by the paste.
    QVERIFY(sheet.dismissible()); // back to what it was

    // Cancelling after changes hands nothing back.
    sheet.setName(QStringLiteral("renamed"));
    QSignalSpy finished(&sheet, &SecretEditorViewModel::finished);
    sheet.cancel();
    // Cancelling also emits finished, so the signal alone doesn't mean that something was saved.
    QCOMPARE(finished.count(), 1);
    f.editor.section<SecretsSectionModel>()->closeEditor();
    QVERIFY(!f.editor.section<SecretsSectionModel>()->isEditing());
    QCOMPARE(f.stored(), set);

    // Saving an existing secret replaces it in place, value exactly as typed.
    f.editor.section<SecretsSectionModel>()->edit(uuidText(set.secrets[1].id));
    SecretEditorViewModel again;
    f.editor.section<SecretsSectionModel>()->prepareEditor(&again);
    // The name is trimmed and upper-cased to SECOND, whereas the value below keeps its blanks and
    // final line feed, which may be part of the secret.
    again.setName(QStringLiteral(" second "));
    again.setValue(QStringLiteral("  spaced value \n"));
    again.save();
    QCOMPARE(f.stored().secrets.size(), 2);
    // The same id at the same index shows that the entry was replaced, not removed and added
    // again.
    QCOMPARE(f.stored().secrets[1].id, set.secrets[1].id);
    QCOMPARE(f.stored().secrets[1].name, QStringLiteral("SECOND"));
    QCOMPARE(f.stored().secrets[1].value, QStringLiteral("  spaced value \n"));
}

// Supplies main(), which runs the private slots as tests. The moc include after it is needed
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestSecretEditor)
#include "tst_secreteditor.moc"
