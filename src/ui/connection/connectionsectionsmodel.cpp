#include "connectionsectionsmodel.h"

#include "ui/components/attempt.h"

#include "model/blanks.h"
#include "model/serveraddress.h"

namespace talvora {

void ConnectionSectionsModel::attach()
{
    AppState *s = state();
    connect(s, &AppState::tokenChanged, this, &ConnectionSectionsModel::tokenPlaceholderChanged);
    connect(s, &AppState::tokenChanged, this, &ConnectionSectionsModel::canSubmitChanged);
    Q_EMIT tokenPlaceholderChanged();
    Q_EMIT canSubmitChanged();
}

void ConnectionSectionsModel::setSubmitTitle(const QString &title)
{
    if (m_submitTitle == title)
        return;
    m_submitTitle = title;
    Q_EMIT submitTitleChanged();
}

void ConnectionSectionsModel::setToken(const QString &token)
{
    if (m_token == token)
        return;
    m_token = token;
    Q_EMIT tokenChanged();
    Q_EMIT canSubmitChanged();
}

void ConnectionSectionsModel::setServerURL(const QString &serverURL)
{
    if (m_serverURL == serverURL)
        return;
    m_serverURL = serverURL;
    Q_EMIT serverURLChanged();
}

void ConnectionSectionsModel::setAccount(const QString &account)
{
    if (m_account == account)
        return;
    m_account = account;
    Q_EMIT accountChanged();
}

void ConnectionSectionsModel::setFocusedField(Field field)
{
    if (m_focused == field)
        return;
    m_focused = field;
    Q_EMIT focusedFieldChanged();
}

void ConnectionSectionsModel::setConnecting(bool connecting)
{
    if (m_isConnecting == connecting)
        return;
    m_isConnecting = connecting;
    Q_EMIT isConnectingChanged();
    Q_EMIT canSubmitChanged();
}

void ConnectionSectionsModel::setError(std::optional<QString> error)
{
    if (m_error == error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

bool ConnectionSectionsModel::canSubmit() const
{
    if (m_isConnecting || !state())
        return false;
    // A connected user may change server or account without a new token.
    if (state()->isConnected())
        return true;
    return !trimmedBlanks(m_token).isEmpty();
}

QString ConnectionSectionsModel::tokenPlaceholder() const
{
    if (state() && state()->isConnected())
        return QStringLiteral("Deja vacío para mantener el actual");
    return QString::fromLatin1(fineGrainedTokenPrefix) + QStringLiteral("… o ")
            + QString::fromLatin1(classicTokenPrefix) + QStringLiteral("…");
}

QString ConnectionSectionsModel::serverPlaceholder()
{
    return PublicWebAddress;
}

QString ConnectionSectionsModel::tokenFooter()
{
    return QStringLiteral("Necesita permiso de escritura sobre los secretos: en un token *fine-grained*, «Secrets: "
                          "Read and write» (y «Dependabot secrets», «Codespaces secrets» o «Environments» si los "
                          "usas; «Administration» y «Pages» para los ajustes de repositorio); en uno clásico, el "
                          "scope `repo`.");
}

QString ConnectionSectionsModel::connectionFooter()
{
    return QStringLiteral("La cuenta u organización (nombre o URL, p. ej. `") + PublicWebAddress
            + QStringLiteral("/mi-org`) es opcional y solo filtra la lista de repositorios. Para "
                             "GitHub Enterprise Server indica la URL de tu servidor.");
}

QUrl ConnectionSectionsModel::fineGrainedURL() const
{
    return tokenPageURL(m_serverURL, u"settings/personal-access-tokens/new");
}

QUrl ConnectionSectionsModel::classicURL() const
{
    return tokenPageURL(m_serverURL, u"settings/tokens/new?scopes=repo&description=Talvora");
}

void ConnectionSectionsModel::openFineGrained()
{
    if (services())
        services()->urlOpener().open(fineGrainedURL());
}

void ConnectionSectionsModel::openClassic()
{
    if (services())
        services()->urlOpener().open(classicURL());
}

void ConnectionSectionsModel::appear()
{
    if (!state())
        return;
    const AppSettings settings = state()->settings();
    if (m_serverURL.isEmpty())
        setServerURL(settings.serverURL);
    if (m_account.isEmpty())
        setAccount(settings.account);
}

void ConnectionSectionsModel::returnPressed(Field field)
{
    switch (field) {
    case Token: setFocusedField(Server); break;
    case Server: setFocusedField(Account); break;
    case Account: submit(); break;
    case None: break;
    }
}

void ConnectionSectionsModel::submit()
{
    if (!canSubmit())
        return;
    setFocusedField(None);
    setConnecting(true);
    setError(std::nullopt);
    runConnect(); // runs on; its end finds this model through a QPointer
}

QCoro::Task<> ConnectionSectionsModel::runConnect()
{
    const QPointer<ConnectionSectionsModel> self(this);
    AppState *s = state();
    // Copies: the fields stay editable while the request is in flight.
    const QString token = m_token;
    const QString server = m_serverURL;
    const QString account = m_account;
    Attempt<void> result = co_await attempt(s->connect(token, server, account));
    if (!self)
        co_return;
    if (result.error) {
        // The fields keep what the user typed.
        setError(std::move(result.error));
        setConnecting(false);
        co_return;
    }
    // Show what was stored, e.g. the account name taken from an address.
    setToken(QString());
    const AppSettings settings = s->settings();
    setServerURL(settings.serverURL);
    setAccount(settings.account);
    setConnecting(false);
    // Last: the embedding screen may close and delete this model.
    Q_EMIT connected();
}

} // namespace talvora
