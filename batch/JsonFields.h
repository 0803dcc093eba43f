#pragma once

#include <json-c/json.h>

// Getters beside json-c's own interface, used to read template documents.
//
// Rule for a value of the wrong type: it counts as absent. A key whose value
// is not a JSON integer (a string, a real, a boolean, null, an object or an
// array) gives the default value; a key whose value is not a JSON string gives
// nothing. An integer outside the 32-bit range saturates, as
// json_object_get_int does. A non-object in place of the object reads as an
// object without keys.

// The key's integer value, or defaultValue when the key is absent.
int json_object_get_field_int(json_object* object, const char* key, int defaultValue);

// The key's text (owned by the object), or null when the key is absent.
const char* json_object_get_field_string(json_object* object, const char* key);
