// Helpers shared by the library's export files and its session table:
// failing with errno, the errno of a device status, and the guard that keeps
// exceptions inside the library.
#pragma once

#include "devlink/proto/SessionProtocol.h"

#include <cerrno>
#include <memory>
#include <new>

class SessionTable;

// The library's sessions while it is started; null otherwise.
std::shared_ptr<SessionTable> CurrentSessionTable();

inline int Fail(int error)
{
    errno = error;
    return -1;
}

inline int ErrorOf(SessionProtocol::Status status)
{
    using SessionProtocol::Status;
    switch (status) {
    case Status::Ok:
        return 0;
    case Status::Unsupported:
        return ENOTSUP;
    case Status::BadChannel:
        return EINVAL;
    case Status::OutOfRange:
        return ERANGE;
    case Status::ReadOnly:
        return EPERM;
    case Status::NotLoggedIn:
        return ENOTCONN;
    case Status::BadLength:
        return EMSGSIZE;
    case Status::Internal:
        return EIO;
    default:
        return EPROTO;
    }
}

// Runs an export body; no exception crosses the library's boundary.
template <class Fn> int Guard(Fn&& fn)
{
    try {
        return fn();
    } catch (const std::bad_alloc&) {
        return Fail(ENOMEM);
    } catch (...) {
        return Fail(EIO);
    }
}
