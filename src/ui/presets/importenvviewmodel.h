#pragma once

#include "ui/viewmodel.h"

#include "model/records.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

namespace talvora {

// The .env import sheet: text typed, pasted or read from a picked file, the
// names it would import, and the items handed back on "Importar". Values are
// never shown in the preview.
class ImportEnvViewModel : public talvora::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QStringList previewNames READ previewNames NOTIFY textChanged)
    Q_PROPERTY(QString previewHeader READ previewHeader NOTIFY textChanged)
    Q_PROPERTY(bool canImport READ canImport NOTIFY textChanged)
    Q_PROPERTY(bool showFileImporter READ showFileImporter NOTIFY showFileImporterChanged)
    Q_PROPERTY(QString fileError READ fileError NOTIFY fileErrorChanged)
    // Where the pairs go: 0 "Como secretos", 1 "Como variables".
    Q_PROPERTY(int destination READ destination WRITE setDestination NOTIFY destinationChanged)
    Q_PROPERTY(QVariantList destinationOptions READ destinationOptions CONSTANT)
    // Only where the preset's destination has variables.
    Q_PROPERTY(bool canChooseDestination READ canChooseDestination NOTIFY destinationChanged)
    Q_PROPERTY(QString contentFooter READ contentFooter NOTIFY destinationChanged)
public:
    using OnImport = std::function<void(const QList<SecretItem> &)>;

    static inline const QString unreadableFileMessage = QStringLiteral("No se pudo leer el archivo como texto UTF-8.");

    explicit ImportEnvViewModel(QObject *parent = nullptr);

    void setOnImport(OnImport onImport) { m_onImport = std::move(onImport); }
    // Offers "Como variables"; without it the pairs always become secrets.
    void setOnImportVariables(OnImport onImport);

    [[nodiscard]] int destination() const { return m_asVariables ? 1 : 0; }
    void setDestination(int index);
    [[nodiscard]] static QVariantList destinationOptions();
    [[nodiscard]] bool canChooseDestination() const { return bool(m_onImportVariables); }
    [[nodiscard]] QString contentFooter() const;

    [[nodiscard]] const QString &text() const { return m_text; }
    void setText(const QString &text);
    // Normalized names of what the text would import, in order.
    [[nodiscard]] QStringList previewNames() const;
    [[nodiscard]] QString previewHeader() const;
    [[nodiscard]] bool canImport() const { return !m_items.isEmpty(); }
    [[nodiscard]] bool showFileImporter() const { return m_showFileImporter; }
    // Empty when there is no file error.
    [[nodiscard]] QString fileError() const { return m_fileError.value_or(QString()); }

    // The first text on the clipboard replaces the whole text.
    Q_INVOKABLE void paste();
    // Shows the platform's file picker; its outcome fills the text or the error.
    Q_INVOKABLE void openFile();
    // Hands the parsed items over and closes.
    Q_INVOKABLE void importItems();
    Q_INVOKABLE void cancel() { Q_EMIT finished(); }

    // The whole file as strict UTF-8 text; nothing when it is not.
    [[nodiscard]] static std::optional<QString> decodeUtf8(const QByteArray &bytes);

Q_SIGNALS:
    void textChanged();
    void showFileImporterChanged();
    void fileErrorChanged();
    void destinationChanged();
    void finished();

private:
    void pickerDone(const std::optional<QUrl> &file, const std::optional<QString> &error);
    void setFileError(const std::optional<QString> &error);

    QString m_text;
    QList<SecretItem> m_items;
    bool m_showFileImporter = false;
    std::optional<QString> m_fileError;
    OnImport m_onImport;
    OnImport m_onImportVariables;
    bool m_asVariables = false;
};

} // namespace talvora
