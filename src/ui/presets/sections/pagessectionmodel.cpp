/*
 * Translates between the preset's optional Pages settings and the indexes and texts its pickers
 * use. An absent value means the repositories' Pages stay as they are: the getters then return 0,
 * -1, false or an empty branch, and the branch and folder setters change nothing. Only setSource
 * creates or drops the settings. The section keeps no state of its own, so every getter reads the
 * current preset.
 */
#include "pagessectionmodel.h"

#include "ui/presets/sections/pickeroptions.h"

#include "model/secretnames.h"

namespace talvora {

PagesSectionModel::PagesSectionModel(PresetSectionHost &host, QObject *parent) : PresetSection(host, parent)
{ }

bool PagesSectionModel::affectedBy(const SecretSet &before, const SecretSet &after) const
{
    return before.pages != after.pages;
}

// The entry order has to match source() and setSource(): "unchanged" first, then
// allPagesBuildTypes, which therefore must list legacy before workflow.
QVariantList PagesSectionModel::sourceOptions()
{
    QVariantList options{pickerOption(unchangedText)};
    for (const PagesBuildType type : allPagesBuildTypes)
        options.append(pickerOption(buildTypeName(type)));
    return options;
}

int PagesSectionModel::source() const
{
    const auto &pages = preset().pages;
    if (!pages)
        return 0;
    return pages->buildType == PagesBuildType::legacy ? 1 : 2;
}

void PagesSectionModel::setSource(int index)
{
    // Choosing the current source again writes nothing to the preset.
    if (index < 0 || index > 2 || index == source())
        return;
    changePreset([&](SecretSet &set) {
        if (index == 0) {
            set.pages.reset();
            return;
        }
        // Existing settings are kept and only the build type changes, so going from branch "main"
        // and "/docs" to a workflow and back finds both again. Index 0 drops them.
        if (!set.pages)
            set.pages = PagesSettings{};
        set.pages->buildType = index == 1 ? PagesBuildType::legacy : PagesBuildType::workflow;
    });
}

bool PagesSectionModel::showBranch() const
{
    return preset().pages && preset().pages->buildType == PagesBuildType::legacy;
}

QString PagesSectionModel::branch() const
{
    return preset().pages ? preset().pages->branch : QString();
}

void PagesSectionModel::setBranch(const QString &branch)
{
    changePreset([&](SecretSet &set) {
        if (set.pages)
            set.pages->branch = branch;
    });
}

int PagesSectionModel::folder() const
{
    const auto &pages = preset().pages;
    if (!pages)
        return -1;
    if (pages->path == QLatin1String("/"))
        return 0;
    if (pages->path == QLatin1String("/docs"))
        return 1;
    return -1;
}

void PagesSectionModel::setFolder(int index)
{
    if (index < 0 || index > 1)
        return;
    changePreset([&](SecretSet &set) {
        if (set.pages)
            set.pages->path = index == 0 ? QStringLiteral("/") : QStringLiteral("/docs");
    });
}

QString PagesSectionModel::footer() const
{
    const auto &pages = preset().pages;
    if (!pages)
        return QStringLiteral("No se cambia la configuración de GitHub Pages de los repositorios.");
    if (pages->buildType == PagesBuildType::legacy)
        return QStringLiteral("Los repositorios publicarán Pages desde la rama y carpeta indicadas (vacío = rama por "
                              "defecto de cada uno). Si la rama no existe, se crea desde el último commit de main. Si "
                              "Pages no está activado, se activa.");
    return QStringLiteral("Los repositorios publicarán Pages con un workflow de GitHub Actions. Si Pages no "
                          "está activado, se activa.");
}

} // namespace talvora
