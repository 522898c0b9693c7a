/*
 * Reads one repository through the sections of the status list and turns the checked parts of the
 * result into a preset. read() drops the previous read, opens a gate on the connection's pause,
 * runs one capture per section on the lanes and collects the filled slots in section order.
 * preset() is a separate step over that result and touches no member. A generation counter ties a
 * read to the object: cancel() raises it, and a read that no longer finds its own number returns
 * nothing.
 */
#include "app/presetcapture.h"

#include "app/sections/sections.h"

#include <QPointer>

namespace talvora {

using namespace Qt::StringLiterals;

namespace {

using Parts = QList<std::optional<CapturedPart>>;

// Each call writes only its own slot, so captures may end in any order and the parts still come
// out in section order. The arguments are held by value because the coroutine outlives the call
// that started it.
QCoro::Task<> captureOne(const Section *section, GitHubClient client, QString repository, std::shared_ptr<Parts> parts,
                         qsizetype index)
{
    CaptureScope scope{std::move(client), std::move(repository)};
    try {
        (*parts)[index] = co_await section->capture(scope);
    } catch (...) {
        // A section's capture reports its failures in its part; nothing reaches here.
    }
}

// Adds the members a part sets; each part sets only its section's.
void takePart(SecretSet &preset, const SecretSet &part)
{
    // Secrets and variables add up across parts, while a settings group is replaced whole; a part
    // without one leaves the preset's as it was.
    preset.secrets.append(part.secrets);
    preset.variables.append(part.variables);
    if (part.repositorySettings)
        preset.repositorySettings = part.repositorySettings;
    if (part.pages)
        preset.pages = part.pages;
    if (part.environments)
        preset.environments = part.environments;
    if (part.security)
        preset.security = part.security;
}

} // namespace

PresetCapture::PresetCapture(ConnectionSource &connection, QObject *parent) : QObject(parent), m_connection(connection)
{ }

PresetCapture::~PresetCapture()
{
    // Unwired first, so that closing tells nobody: nothing more is sent for a read under way.
    if (m_gate) {
        // Held here so that the pause outlives the gate and can still be closed after it.
        const std::shared_ptr<RateLimitPause> pause = m_gate->pause();
        m_gate.reset();
        pause->close(RateLimitPause::stoppedText);
    }
}

void PresetCapture::setReading(bool reading)
{
    if (m_reading == reading)
        return;
    m_reading = reading;
    Q_EMIT readingChanged();
}

void PresetCapture::setResumesAt(const std::optional<QDateTime> &when)
{
    if (m_resumesAt == when)
        return;
    m_resumesAt = when;
    Q_EMIT resumesAtChanged();
}

void PresetCapture::closeGate()
{
    if (m_gate)
        m_gate->close();
    m_gate.reset();
}

void PresetCapture::cancel()
{
    // Raised before the gate closes, so that anything the closing wakes already finds its read
    // dropped.
    ++m_generation;
    closeGate();
    setResumesAt(std::nullopt);
    setReading(false);
}

QCoro::Task<std::optional<SourceCapture>> PresetCapture::read(QString repository)
{
    const std::optional<GitHubClient> client = m_connection.makeClient();
    if (!client)
        co_return std::nullopt;
    cancel();
    // Taken after cancel() raised it: from 4, cancel() makes 5, and this read stays current while
    // the counter is 5.
    const quint64 generation = m_generation;
    m_gate = std::make_unique<RunGate>(m_connection, this,
                                       [this](const std::optional<QDateTime> &until) { setResumesAt(until); });
    const GitHubClient gated = client->withGate(m_gate->pause());
    setReading(true);

    const QList<const Section *> sections = statusOrder();
    // One empty slot per section; a capture that threw leaves its slot empty, and the loop at the
    // end skips it.
    const auto parts = std::make_shared<Parts>(sections.size());
    const QPointer<PresetCapture> guard(this);
    const auto dropped = [guard, generation] { return !guard || guard->m_generation != generation; };
    // Named first: GCC 12 destroys a lambda made inside a co_await expression twice.
    const std::function<QCoro::Task<>(qsizetype)> work = [sections, gated, repository, parts](qsizetype i) {
        return captureOne(sections.at(i), gated, repository, parts, i);
    };
    const std::function<bool()> stopped = dropped;
    co_await runLanes(sections.size(), work, stopped);
    // A dropped read must leave before the members below: they may be gone or belong to a newer
    // read.
    if (dropped())
        co_return std::nullopt;

    m_gate.reset();
    setResumesAt(std::nullopt);
    setReading(false);
    SourceCapture capture{repository, {}};
    for (const std::optional<CapturedPart> &part : std::as_const(*parts)) {
        if (part)
            capture.parts.append(*part);
    }
    co_return capture;
}

SecretSet PresetCapture::preset(const SourceCapture &capture, const QSet<QString> &checked)
{
    SecretSet preset;
    preset.name = presetName(capture.repository);
    for (const CapturedPart &part : capture.parts) {
        if (part.canTake() && checked.contains(part.key))
            takePart(preset, part.taken);
    }
    return preset;
}

QString PresetCapture::presetName(const QString &repository)
{
    return u"Como «"_s + repository + u"»"_s;
}

} // namespace talvora
