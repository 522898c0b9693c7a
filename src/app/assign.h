#pragma once

namespace talvora {

// Sets a property's field; true when that changed it, so its setter notifies
// only on an actual change.
template<typename T>
bool assign(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace talvora
