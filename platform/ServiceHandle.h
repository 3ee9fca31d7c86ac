// ServiceHandle: owns one service handle opened through platform::Api() and closes it when it
// goes out of scope, so that a handler closes its service on every path.
#ifndef QUILLMOOR_PLATFORM_SERVICEHANDLE_H
#define QUILLMOOR_PLATFORM_SERVICEHANDLE_H

#include "platform/ServiceApi.h"

namespace platform {

class ServiceHandle {
public:
    ServiceHandle() : m_h(NULL) {}
    explicit ServiceHandle(SC_HANDLE h) : m_h(h) {}
    ~ServiceHandle() { Close(); }

    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;

    SC_HANDLE Get() const { return m_h; }
    operator SC_HANDLE() const { return m_h; }
    bool IsValid() const { return m_h != NULL; }

    // Closes the handle now (the result is not of interest for a service handle).
    void Close()
    {
        if (m_h != NULL) {
            Api().CloseServiceHandle(m_h);
            m_h = NULL;
        }
    }

private:
    SC_HANDLE m_h;
};

} // namespace platform

#endif
