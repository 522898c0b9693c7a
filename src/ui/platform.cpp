#include "platform.h"

#include <QClipboard>
#include <QDir>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QStandardPaths>

#include <utility>

namespace talvora {

void DesktopUrlOpener::open(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

std::optional<QString> SystemPasteboard::text() const
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

namespace {

// One shown file dialog: reports its outcome once, then goes away with it.
class PickerSession : public QObject
{
    Q_OBJECT
public:
    // Goes away with `context`: a screen that is gone gets no answer.
    PickerSession(QObject *dialog, TextFilePicker::Done done, QObject *context)
        : QObject(context),
          m_dialog(dialog),
          m_done(std::move(done))
    {
        dialog->setParent(this);
        connect(dialog, SIGNAL(accepted()), this, SLOT(accepted()));
        connect(dialog, SIGNAL(rejected()), this, SLOT(rejected()));
    }

private Q_SLOTS:
    void accepted() { finish({m_dialog->property("selectedFile").toUrl(), std::nullopt}); }
    void rejected() { finish({}); }

private:
    void finish(const TextFilePicker::Outcome &outcome)
    {
        if (!m_done)
            return;
        const auto done = std::exchange(m_done, {});
        deleteLater();
        done(outcome);
    }

    QObject *m_dialog;
    TextFilePicker::Done m_done;
};

QQuickWindow *windowOf(QObject *context)
{
    for (QObject *o = context; o; o = o->parent()) {
        if (auto *item = qobject_cast<QQuickItem *>(o); item && item->window())
            return item->window();
    }
    if (auto *focused = qobject_cast<QQuickWindow *>(QGuiApplication::focusWindow()))
        return focused;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (auto *quick = qobject_cast<QQuickWindow *>(window))
            return quick;
    }
    return nullptr;
}

const QString cannotOpenPicker = QStringLiteral("No se pudo abrir el selector de archivos.");

// A Qt Quick file dialog made from `source` over the window of `context`,
// owned by C++; null when it cannot be made.
QObject *makeFileDialog(QObject *context, const QByteArray &source)
{
    QQmlEngine *engine = qmlEngine(context);
    if (!engine)
        return nullptr;
    QQmlComponent component(engine);
    component.setData(source, QUrl());
    QObject *dialog = component.create(qmlContext(context));
    if (!dialog)
        return nullptr;
    QJSEngine::setObjectOwnership(dialog, QJSEngine::CppOwnership);
    dialog->setProperty("parentWindow", QVariant::fromValue<QWindow *>(windowOf(context)));
    return dialog;
}

} // namespace

void QuickTextFilePicker::present(QObject *context, Done done)
{
    QObject *dialog =
            makeFileDialog(context,
                           QByteArrayLiteral("import QtQuick.Dialogs\n"
                                             "FileDialog {\n"
                                             "  fileMode: FileDialog.OpenFile\n"
                                             "  nameFilters: [\"Todos los archivos (*)\", \"Texto (*.env *.txt)\"]\n"
                                             "}\n"));
    if (!dialog) {
        done({std::nullopt, cannotOpenPicker});
        return;
    }
    new PickerSession(dialog, std::move(done), context);
    QMetaObject::invokeMethod(dialog, "open");
}

std::optional<QByteArray> QuickTextFilePicker::read(const QUrl &file)
{
    QFile in(file.isLocalFile() ? file.toLocalFile() : file.toString());
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

void QuickTextFileSaver::present(QObject *context, const QString &suggestedName, Done done)
{
    QObject *dialog = makeFileDialog(context,
                                     QByteArrayLiteral("import QtQuick.Dialogs\n"
                                                       "FileDialog {\n"
                                                       "  fileMode: FileDialog.SaveFile\n"
                                                       "}\n"));
    if (!dialog) {
        done({std::nullopt, cannotOpenPicker});
        return;
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!folder.isEmpty() && QDir(folder).exists()) {
        dialog->setProperty("currentFolder", QUrl::fromLocalFile(folder));
        dialog->setProperty("selectedFile", QUrl::fromLocalFile(folder + u'/' + suggestedName));
    }
    new PickerSession(dialog, std::move(done), context);
    QMetaObject::invokeMethod(dialog, "open");
}

bool QuickTextFileSaver::write(const QUrl &file, const QByteArray &bytes)
{
    QSaveFile out(file.isLocalFile() ? file.toLocalFile() : file.toString());
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

namespace {

ScenePhase::Phase phaseOf(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive: return ScenePhase::Phase::active;
    case Qt::ApplicationInactive: return ScenePhase::Phase::inactive;
    case Qt::ApplicationSuspended:
    case Qt::ApplicationHidden: break;
    }
    return ScenePhase::Phase::background;
}

} // namespace

ApplicationScenePhase::ApplicationScenePhase(QObject *parent)
    : ScenePhase(parent),
      m_phase(phaseOf(QGuiApplication::applicationState()))
{
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        const Phase next = phaseOf(state);
        if (next == m_phase)
            return;
        m_phase = next;
        Q_EMIT phaseChanged(next);
    });
}

} // namespace talvora

#include "platform.moc"
