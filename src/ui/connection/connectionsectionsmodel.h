#pragma once

#include "ui/viewmodel.h"

#include <QCoroTask>
#include <QUrl>

namespace talvora {

// The connection form shared by the onboarding and settings screens: the
// three fields, the submit rule, the links to the token pages, focus order.
class ConnectionSectionsModel : public talvora::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString submitTitle READ submitTitle WRITE setSubmitTitle NOTIFY submitTitleChanged)
    Q_PROPERTY(QString token READ token WRITE setToken NOTIFY tokenChanged)
    Q_PROPERTY(QString serverURL READ serverURL WRITE setServerURL NOTIFY serverURLChanged)
    Q_PROPERTY(QString account READ account WRITE setAccount NOTIFY accountChanged)
    Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY isConnectingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(Field focusedField READ focusedField WRITE setFocusedField NOTIFY focusedFieldChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)
    Q_PROPERTY(QString tokenPlaceholder READ tokenPlaceholder NOTIFY tokenPlaceholderChanged)
    Q_PROPERTY(QString serverPlaceholder READ serverPlaceholder CONSTANT)
    Q_PROPERTY(QString tokenFooter READ tokenFooter CONSTANT)
    Q_PROPERTY(QString connectionFooter READ connectionFooter CONSTANT)
    Q_PROPERTY(QUrl fineGrainedURL READ fineGrainedURL NOTIFY serverURLChanged)
    Q_PROPERTY(QUrl classicURL READ classicURL NOTIFY serverURLChanged)
public:
    // The focusable fields, in focus order.
    enum Field { None, Token, Server, Account };
    Q_ENUM(Field)

    // Prefixes of the two token forms GitHub issues, shown in the placeholder.
    static constexpr auto fineGrainedTokenPrefix = "github_pat_";
    static constexpr auto classicTokenPrefix = "ghp_";

    using ViewModel::ViewModel;

    [[nodiscard]] QString submitTitle() const { return m_submitTitle; }
    void setSubmitTitle(const QString &title);
    [[nodiscard]] QString token() const { return m_token; }
    void setToken(const QString &token);
    [[nodiscard]] QString serverURL() const { return m_serverURL; }
    void setServerURL(const QString &serverURL);
    [[nodiscard]] QString account() const { return m_account; }
    void setAccount(const QString &account);
    [[nodiscard]] bool isConnecting() const { return m_isConnecting; }
    [[nodiscard]] QString error() const { return m_error.value_or(QString()); }
    [[nodiscard]] bool hasError() const { return m_error.has_value(); }
    [[nodiscard]] Field focusedField() const { return m_focused; }
    void setFocusedField(Field field);

    [[nodiscard]] bool canSubmit() const;
    [[nodiscard]] QString tokenPlaceholder() const;
    [[nodiscard]] static QString serverPlaceholder();
    [[nodiscard]] static QString tokenFooter();
    [[nodiscard]] static QString connectionFooter();
    [[nodiscard]] QUrl fineGrainedURL() const;
    [[nodiscard]] QUrl classicURL() const;

    // Fills each empty server and account field from the stored settings.
    Q_INVOKABLE void appear();
    // The submit button, or the return key in the account field.
    Q_INVOKABLE void submit();
    // The return key in a field: the next field, or submitting from the last.
    Q_INVOKABLE void returnPressed(talvora::ConnectionSectionsModel::Field field);
    Q_INVOKABLE void openFineGrained();
    Q_INVOKABLE void openClassic();

Q_SIGNALS:
    void submitTitleChanged();
    void tokenChanged();
    void serverURLChanged();
    void accountChanged();
    void isConnectingChanged();
    void errorChanged();
    void focusedFieldChanged();
    void canSubmitChanged();
    void tokenPlaceholderChanged();
    // A connect succeeded; the embedding screen decides what follows.
    void connected();

protected:
    void attach() override;

private:
    QCoro::Task<> runConnect();
    void setConnecting(bool connecting);
    void setError(std::optional<QString> error);

    QString m_submitTitle;
    QString m_token;
    QString m_serverURL;
    QString m_account;
    bool m_isConnecting = false;
    std::optional<QString> m_error;
    Field m_focused = None;
};

} // namespace talvora
