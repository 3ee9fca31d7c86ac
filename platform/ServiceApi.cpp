#include "platform/ServiceApi.h"
#include "platform/RealServiceApi.h"

namespace platform {

namespace {

// Zero-initialised before any constructor runs, so Api() works during static initialisation;
// null means advapi32.
ServiceApi* s_current = nullptr;

} // namespace

ServiceApi& Api()
{
    return s_current != nullptr ? *s_current : RealApi();
}

ServiceApi* SetApi(ServiceApi* api)
{
    ServiceApi* previous = &Api();
    s_current = api;
    return previous;
}

} // namespace platform
