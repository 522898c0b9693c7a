/*
 * Opens the shared named-item editor on one variable and turns what it saves back into a whole
 * VariableItem for the caller.
 */
#include "variableeditorviewmodel.h"

namespace talvora {

VariableEditorViewModel::VariableEditorViewModel(QObject *parent)
    : NamedItemEditorViewModel({QStringLiteral("Nueva variable"), QStringLiteral("Editar variable"),
                                QStringLiteral("Ya hay otra variable con este nombre.")},
                               parent)
{ }

void VariableEditorViewModel::start(const VariableItem &item, bool isNew, QSet<QString> otherNames, OnSave onSave)
{
    m_id = item.id;
    // The id is captured by value, so a save carries the identity the editor was started with.
    begin(item.name, item.value, item.name, item.value, isNew, std::move(otherNames),
          [id = item.id, onSave = std::move(onSave)](const QString &name, const QString &value) {
              if (onSave)
                  onSave(VariableItem{id, name, value});
          });
}

} // namespace talvora
