#pragma once

#include "app/capture.h"
#include "app/enginesources.h"
#include "app/runner.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace talvora {

// A repository read for a new preset: the part of every section that takes
// something, in the order "Estado en GitHub" shows them.
struct SourceCapture
{
    QString repository;
    QList<CapturedPart> parts;

    friend bool operator==(const SourceCapture &, const SourceCapture &) = default;
};

// Reads a repository that is already as wanted and makes a preset of it. The
// sections read on the runner's lanes, through a gate on the connection's
// rate-limit pause, as "Estado en GitHub" does; nothing is written anywhere.
// One read at a time, the latest.
class PresetCapture final : public QObject
{
    Q_OBJECT

public:
    // `connection` must outlive the capture.
    explicit PresetCapture(ConnectionSource &connection, QObject *parent = nullptr);
    ~PresetCapture() override;

    // Reads `repository` through every section. Nothing without a client, or
    // when a later read or cancel() dropped this one. Never throws: a part
    // that could not be read says why.
    QCoro::Task<std::optional<SourceCapture>> read(QString repository);
    // Drops the read under way: nothing more is sent for it.
    void cancel();

    [[nodiscard]] bool isReading() const noexcept { return m_reading; }
    // While the read waits for GitHub's rate limit: when it sends again.
    [[nodiscard]] const std::optional<QDateTime> &resumesAt() const noexcept { return m_resumesAt; }

    // The preset of the parts whose keys are checked, each only when it was
    // read and holds something: named presetName(), with no repository (the
    // source is already as it says). Its secrets have no value yet.
    [[nodiscard]] static SecretSet preset(const SourceCapture &capture, const QSet<QString> &checked);
    // "Como «owner/repo»".
    [[nodiscard]] static QString presetName(const QString &repository);

Q_SIGNALS:
    void readingChanged();
    void resumesAtChanged();

private:
    void setReading(bool reading);
    void setResumesAt(const std::optional<QDateTime> &when);
    void closeGate();

    ConnectionSource &m_connection;
    quint64 m_generation = 0;
    bool m_reading = false;
    std::optional<QDateTime> m_resumesAt;
    std::unique_ptr<RunGate> m_gate;
};

} // namespace talvora
