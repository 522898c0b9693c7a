#include "talvoraapp.h"

#include "app/appstate.h"

namespace talvora {

TalvoraApp::TalvoraApp(AppState &state, ScenePhase &phase, QObject *parent) : QObject(parent), m_state(state)
{
    // Returning to active does nothing; any other phase may be the last
    // chance to persist.
    connect(&phase, &ScenePhase::phaseChanged, this, [this](ScenePhase::Phase next) {
        if (next != ScenePhase::Phase::active)
            m_state.saveNow();
    });
}

} // namespace talvora
