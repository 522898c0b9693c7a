#include "importenvviewmodel.h"

#include "model/envimport.h"
#include "model/secretnames.h"

#include <QPointer>
#include <QStringDecoder>

namespace talvora {

ImportEnvViewModel::ImportEnvViewModel(QObject *parent) : ViewModel(parent)
{ }

void ImportEnvViewModel::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    m_items = parseEnvText(m_text);
    Q_EMIT textChanged();
}

QStringList ImportEnvViewModel::previewNames() const
{
    QStringList names;
    names.reserve(m_items.size());
    for (const SecretItem &item : m_items)
        names.append(normalizedName(item));
    return names;
}

QString ImportEnvViewModel::previewHeader() const
{
    return QStringLiteral("Se importarán (%1)").arg(m_items.size());
}

void ImportEnvViewModel::paste()
{
    Pasteboard *pasteboard = services() ? services()->pasteboard() : nullptr;
    if (!pasteboard)
        return;
    if (const auto text = pasteboard->text())
        setText(*text);
}

void ImportEnvViewModel::openFile()
{
    TextFilePicker *picker = services() ? services()->filePicker() : nullptr;
    if (!picker || m_showFileImporter)
        return;
    m_showFileImporter = true;
    Q_EMIT showFileImporterChanged();
    picker->present(this, [self = QPointer(this)](const TextFilePicker::Outcome &outcome) {
        if (self)
            self->pickerDone(outcome.file, outcome.error);
    });
}

void ImportEnvViewModel::pickerDone(const std::optional<QUrl> &file, const std::optional<QString> &error)
{
    if (m_showFileImporter) {
        m_showFileImporter = false;
        Q_EMIT showFileImporterChanged();
    }
    if (error) {
        setFileError(error);
        return;
    }
    if (!file)
        return; // cancelled
    TextFilePicker *picker = services() ? services()->filePicker() : nullptr;
    const std::optional<QByteArray> bytes = picker ? picker->read(*file) : std::nullopt;
    const std::optional<QString> text = bytes ? decodeUtf8(*bytes) : std::nullopt;
    if (!text) {
        setFileError(unreadableFileMessage);
        return;
    }
    setText(*text);
    setFileError(std::nullopt);
}

void ImportEnvViewModel::setFileError(const std::optional<QString> &error)
{
    if (m_fileError == error)
        return;
    m_fileError = error;
    Q_EMIT fileErrorChanged();
}

std::optional<QString> ImportEnvViewModel::decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void ImportEnvViewModel::importItems()
{
    if (m_items.isEmpty())
        return;
    const OnImport &onImport = m_asVariables ? m_onImportVariables : m_onImport;
    if (onImport)
        onImport(m_items);
    Q_EMIT finished();
}

void ImportEnvViewModel::setOnImportVariables(OnImport onImport)
{
    m_onImportVariables = std::move(onImport);
    if (!m_onImportVariables)
        m_asVariables = false;
    Q_EMIT destinationChanged();
}

void ImportEnvViewModel::setDestination(int index)
{
    const bool asVariables = index == 1 && m_onImportVariables;
    if ((index != 0 && index != 1) || asVariables == m_asVariables)
        return;
    m_asVariables = asVariables;
    Q_EMIT destinationChanged();
}

QVariantList ImportEnvViewModel::destinationOptions()
{
    return {QVariantMap{{QStringLiteral("text"), QStringLiteral("Como secretos")},
                        {QStringLiteral("icon"), QStringLiteral("key.fill")}},
            QVariantMap{{QStringLiteral("text"), QStringLiteral("Como variables")},
                        {QStringLiteral("icon"), QStringLiteral("slider.horizontal.3")}}};
}

QString ImportEnvViewModel::contentFooter() const
{
    return m_asVariables ? QStringLiteral("Formato CLAVE=valor, una por línea. Las variables que ya existan en el "
                                          "preset actualizarán su valor.")
                         : QStringLiteral("Formato CLAVE=valor, una por línea. Los secretos que ya existan en el "
                                          "preset actualizarán su valor.");
}

} // namespace talvora
