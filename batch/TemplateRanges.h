#pragma once

#include <string>

// The values a template may hold. The digest only shows that a file was not
// damaged, not that it is sane: a hand-edited file with a bit rate of
// 2147483647 has a correct digest too. Every integer field has a range
// (-1, "not given", is always allowed); a value outside it, a number that is
// not a whole 32-bit number, or another type where an integer belongs makes
// the whole template unusable. The settings section ("onvif") is checked by
// its keys' rules (TemplateSettings.h): an unknown key is out of range too.

// The path of the first field of a template's JSON text whose value is out of
// its range ("tChannelParam.tVideoParam.tStreamParam[0].m_iBitRate"); empty
// when every value is in range or the text is not JSON (the loader refuses
// that itself).
std::string FirstFieldOutOfRange(const std::string& jsonText);
