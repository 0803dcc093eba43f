/*
 * Reads one field of a json-c object, giving the default or null when the key is missing or its
 * value has another JSON type.
 */
#include "batch/JsonFields.h"

int json_object_get_field_int(json_object* object, const char* key, int defaultValue)
{
    json_object* value = json_object_object_get(object, key);
    if (!value || !json_object_is_type(value, json_type_int))
        return defaultValue;
    return json_object_get_int(value);
}

const char* json_object_get_field_string(json_object* object, const char* key)
{
    json_object* value = json_object_object_get(object, key);
    if (!value || !json_object_is_type(value, json_type_string))
        return nullptr;
    return json_object_get_string(value);
}
