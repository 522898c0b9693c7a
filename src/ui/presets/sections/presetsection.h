#pragma once

#include "app/sections/organization/organizationplan.h"
#include "github/githubclient.h"
#include "model/records.h"
#include "ui/presets/importenvviewmodel.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace talvora {

// The preset editor's frame as its sections see it: the one place that reads
// and writes the preset and reaches the services.
class PresetSectionHost
{
public:
    virtual ~PresetSectionHost() = default;
    // The preset as last read.
    [[nodiscard]] virtual const SecretSet &currentPreset() const = 0;
    // Changes the stored preset; dropped when it is gone.
    virtual void changePreset(const std::function<void(SecretSet &)> &change) = 0;
    // A client for reads the section makes itself; none while signed out.
    [[nodiscard]] virtual std::optional<GitHubClient> makeClient() const = 0;
    // The user's repositories as last listed.
    [[nodiscard]] virtual QList<Repository> repositoryCatalogue() const = 0;
};

// One kind of thing a preset sets, as the editor shows it: its own properties,
// all notified by `changed`, which fires only when its part of the preset did
// change, so editing one section leaves the others alone.
class PresetSection : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the preset editor")
    Q_PROPERTY(QString key READ key CONSTANT)
    // The QML file that draws the section, next to this one in the module.
    Q_PROPERTY(QString view READ view CONSTANT)
public:
    // Inside the destination's panel, or a part of the form of its own.
    enum class Placement { destination, form };

    // One piece of the form's list: a list model, one row per item, or
    // (without a model) one row.
    struct FormPart
    {
        QString name;
        QAbstractItemModel *model = nullptr;
    };

    explicit PresetSection(PresetSectionHost &host, QObject *parent = nullptr);

    [[nodiscard]] virtual QString key() const = 0;
    [[nodiscard]] virtual QString view() const = 0;
    [[nodiscard]] virtual Placement placement() const { return Placement::form; }
    // In display order; a form section has at least one.
    [[nodiscard]] virtual QList<FormPart> formParts() { return {{QStringLiteral("body")}}; }

    // The frame read the preset again.
    void presetRead(const SecretSet &preset);

    // The apply confirmation opened: a section may start reading what the run
    // would do.
    virtual void confirmationOpened() { }
    // Its sentence in the confirmation; empty: none.
    [[nodiscard]] virtual QString confirmationText() const { return {}; }
    // While the section's reading runs, what the waiting action says.
    [[nodiscard]] virtual QString confirmationPendingText() const { return {}; }
    // The action's text once the reading failed; empty: the usual one.
    [[nodiscard]] virtual QString confirmationActionText() const { return {}; }
    // What the run may remove, as the confirmation named it.
    virtual void collectApprovals(ApprovedRemovals &approved) const { Q_UNUSED(approved) }
    // An import sheet opened on this preset.
    virtual void prepareImport(ImportEnvViewModel *importer) { Q_UNUSED(importer) }

Q_SIGNALS:
    void changed();
    // What the section adds to the confirmation changed.
    void confirmationChanged();

protected:
    [[nodiscard]] const SecretSet &preset() const { return m_host.currentPreset(); }
    void changePreset(const std::function<void(SecretSet &)> &change) { m_host.changePreset(change); }
    [[nodiscard]] PresetSectionHost &host() const { return m_host; }
    // Whether what the section shows may differ between the two readings.
    [[nodiscard]] virtual bool affectedBy(const SecretSet &before, const SecretSet &after) const = 0;
    // The section's own follow-up of a reading that concerns it, before `changed`.
    virtual void update() { }
    // After every reading, whatever changed.
    virtual void read() { }

private:
    PresetSectionHost &m_host;
    std::optional<SecretSet> m_last;
};

} // namespace talvora
