#include "uitestsupport.h"

#include <QMutex>
#include <QSet>
#include <QQuickStyle>
#include <QSGRendererInterface>

namespace talvora::testing {

void UiHarness::start()
{
    state = std::make_unique<AppState>(store, preferences);
    network.setTransferTimeout(20000);
    network.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    state->setNetworkAccessManager(&network);
    services = std::make_unique<Services>(*state, urlOpener, haptics, clock,
                                          AppInfo{QStringLiteral("1.2"), QStringLiteral("7")});
    services->setPasteboard(&pasteboard);
    services->setFilePicker(&filePicker);
}

namespace {

QMutex warningsMutex;
QStringList collected;
QtMessageHandler previousHandler = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        QMutexLocker lock(&warningsMutex);
        collected.append(message);
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

WarningCollector::WarningCollector()
{
    previousHandler = qInstallMessageHandler(collect);
}

WarningCollector::~WarningCollector()
{
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
}

QStringList WarningCollector::warnings() const
{
    QMutexLocker lock(&warningsMutex);
    return collected;
}

void WarningCollector::clear()
{
    QMutexLocker lock(&warningsMutex);
    collected.clear();
}

void prepareQuick()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

QQuickItem *findItem(QQuickWindow *window, const char *objectName)
{
    QList<QObject *> queue{window->contentItem()};
    QSet<QObject *> seen;
    while (!queue.isEmpty()) {
        QObject *object = queue.takeFirst();
        if (!object || seen.contains(object))
            continue;
        seen.insert(object);
        if (object->objectName() == QLatin1String(objectName)) {
            if (auto *found = qobject_cast<QQuickItem *>(object))
                return found;
        }
        queue.append(object->children());
        if (auto *asItem = qobject_cast<QQuickItem *>(object)) {
            for (QQuickItem *child : asItem->childItems())
                queue.append(child);
        }
    }
    return nullptr;
}

QObject *findInTree(QQuickWindow *window, const QMetaObject &type)
{
    QList<QObject *> queue{window->contentItem()};
    QSet<QObject *> seen;
    while (!queue.isEmpty()) {
        QObject *object = queue.takeFirst();
        if (!object || seen.contains(object))
            continue;
        seen.insert(object);
        if (type.cast(object))
            return object;
        queue.append(object->children());
        if (auto *item = qobject_cast<QQuickItem *>(object)) {
            for (QQuickItem *child : item->childItems())
                queue.append(child);
        }
    }
    // Popups live in the overlay, outside the content item.
    for (QObject *child : window->findChildren<QObject *>()) {
        if (type.cast(child))
            return child;
    }
    return nullptr;
}

QQuickWindow *loadMainWindow(QQmlApplicationEngine &engine, UiHarness &harness)
{
    Services::attach(engine, *harness.services);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Talvora/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return nullptr;
    return qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
}

} // namespace talvora::testing
