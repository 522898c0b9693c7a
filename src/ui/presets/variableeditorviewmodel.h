#pragma once

#include "ui/presets/nameditemeditorviewmodel.h"

#include "model/records.h"

namespace talvora {

// The variable editor sheet: one Actions variable's name and value, both in
// plain sight (variables are not secret). Saving hands the variable back
// with its name normalized.
class VariableEditorViewModel : public talvora::NamedItemEditorViewModel
{
    Q_OBJECT
    QML_ELEMENT
public:
    using OnSave = std::function<void(const VariableItem &)>;

    explicit VariableEditorViewModel(QObject *parent = nullptr);

    // `otherNames` are the normalized names of the preset's other variables.
    void start(const VariableItem &item, bool isNew, QSet<QString> otherNames, OnSave onSave);

    [[nodiscard]] VariableItem item() const { return {m_id, name(), value()}; }

private:
    QUuid m_id;
};

} // namespace talvora
