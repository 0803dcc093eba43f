#pragma once

#include <cstdint>

// The per-device login record a page keeps in the work area of its copy of a
// DeviceRecord; the login reads port, ip, userName and password.
struct DeviceLogonRecord {
    std::int32_t reserved0 = 0;
    std::int32_t port = 0;
    std::int32_t sharedCopy = 0; // batch setup keeps its shared-copy mark here
    std::int32_t logonId = -1;
    char ip[16] = {};
    char userName[16] = {};
    char password[16] = {};
    std::int32_t channel = 0;
    std::int32_t stream = 0;
    std::int32_t reserved1 = 0;
    std::int32_t logonState = 0;
    std::int32_t setupResult = 0; // batch setup keeps its result here
    std::int32_t itemKind = 0;    // 0 device item, 1 channel item
    char itemText[256] = {};
};

static_assert(sizeof(DeviceLogonRecord) == 344, "DeviceLogonRecord layout");
