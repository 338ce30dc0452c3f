/*
 * Turns a requested access mask on the service control manager or on a service into the rights
 * granted. Generic bits are mapped through the object's table, and the result is checked against
 * what the account may have: the object's full set for administrators, the table's user set for
 * everyone else.
 */
#include "ServiceAccess.h"

#include "Session.h"
#include "os/Errors.h"
#include "os/Registry.h"
#include "os/Services.h"

namespace os::daemon {

namespace {

constexpr DWORD GENERIC_RIGHTS = GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL;

struct ObjectRights {
    DWORD all;
    DWORD read;
    DWORD write;
    DWORD execute;
    DWORD user;  // what an ordinary user may have
};

constexpr ObjectRights MANAGER_RIGHTS = {
    SC_MANAGER_ALL_ACCESS,
    READ_CONTROL | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS,
    READ_CONTROL | SC_MANAGER_CREATE_SERVICE | SC_MANAGER_MODIFY_BOOT_CONFIG,
    READ_CONTROL | SC_MANAGER_CONNECT | SC_MANAGER_LOCK,
    READ_CONTROL | SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS,
};

constexpr ObjectRights SERVICE_RIGHTS = {
    SERVICE_ALL_ACCESS,
    READ_CONTROL | SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_INTERROGATE | SERVICE_ENUMERATE_DEPENDENTS,
    READ_CONTROL | SERVICE_CHANGE_CONFIG,
    READ_CONTROL | SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE | SERVICE_USER_DEFINED_CONTROL,
    READ_CONTROL | SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_ENUMERATE_DEPENDENTS | SERVICE_INTERROGATE |
        SERVICE_USER_DEFINED_CONTROL,
};

}  // namespace

DWORD grantServiceRights(const Session& session, ServiceObject object, DWORD desired, DWORD& granted) {
    const ObjectRights& rights = object == ServiceObject::Manager ? MANAGER_RIGHTS : SERVICE_RIGHTS;
    // Synchronisation means nothing for these objects; Windows accepts it in masks.
    if ((desired & ~(rights.all | GENERIC_RIGHTS | MAXIMUM_ALLOWED | SYNCHRONIZE)) != 0) return ERROR_INVALID_PARAMETER;
    // The object's specific rights pass as they are; bits outside its full set, such as
    // MAXIMUM_ALLOWED, are dropped here.
    DWORD wanted = desired & rights.all;
    if (desired & GENERIC_READ) wanted |= rights.read;
    if (desired & GENERIC_WRITE) wanted |= rights.write;
    if (desired & GENERIC_EXECUTE) wanted |= rights.execute;
    if (desired & GENERIC_ALL) wanted |= rights.all;
    const DWORD allowed = session.isAdministrator() ? rights.all : rights.user;
    // For example, an ordinary user asking GENERIC_EXECUTE on a service gets 5, because the mapped
    // set holds SERVICE_START and the user set lacks it; GENERIC_READ maps wholly into the user
    // set and passes.
    if ((wanted & ~allowed) != 0) return ERROR_ACCESS_DENIED;
    // Here wanted already lies within allowed, so MAXIMUM_ALLOWED yields allowed. MAXIMUM_ALLOWED
    // alone leaves wanted empty and so grants every allowed right.
    granted = (desired & MAXIMUM_ALLOWED) ? (allowed | wanted) : wanted;
    return ERROR_SUCCESS;
}

}  // namespace os::daemon
