#include "app/journal/restore.h"

namespace talvora {

} // namespace talvora
