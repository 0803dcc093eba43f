/*
 * Reads typed members from a json-c object for the simulator's fleet and state files. Each reader
 * takes a key and a fallback. Every other reader reaches Member, Int32 by way of Number, and
 * checks the member's json-c type before converting. A missing key or a member of another type
 * gives the fallback. Real also accepts an integer member and widens it. Int32 narrows Number's
 * 64-bit result by clamping, not by wrapping.
 */
#pragma once

#include <json-c/json.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

// Fields of the simulator's fleet and state files. A value of the wrong type
// counts as absent and gives the fallback.
namespace SimJson {

inline json_object* Member(json_object* object, const char* key)
{
    json_object* value = nullptr;
    return json_object_object_get_ex(object, key, &value) ? value : nullptr;
}

inline std::string Text(json_object* object, const char* key, const std::string& fallback = {})
{
    json_object* value = Member(object, key);
    return value && json_object_is_type(value, json_type_string) ? json_object_get_string(value) : fallback;
}

inline std::int64_t Number(json_object* object, const char* key, std::int64_t fallback)
{
    json_object* value = Member(object, key);
    return value && json_object_is_type(value, json_type_int) ? json_object_get_int64(value) : fallback;
}

// A 32-bit field: a larger number saturates, as json_object_get_int does.
inline std::int32_t Int32(json_object* object, const char* key, std::int32_t fallback)
{
    // The fallback also passes through Number, so it is clamped like a read value. For example, a
    // stored 3000000000 becomes 2147483647 and -3000000000 becomes -2147483648.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(Number(object, key, fallback),
                                                              std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

inline double Real(json_object* object, const char* key, double fallback)
{
    json_object* value = Member(object, key);
    if (!value || !(json_object_is_type(value, json_type_double) || json_object_is_type(value, json_type_int)))
        return fallback;
    return json_object_get_double(value);
}

inline bool Flag(json_object* object, const char* key, bool fallback)
{
    json_object* value = Member(object, key);
    return value && json_object_is_type(value, json_type_boolean) ? json_object_get_boolean(value) : fallback;
}

} // namespace SimJson
