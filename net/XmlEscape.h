#pragma once

#include <string>
#include <string_view>

// Text made safe for an XML element or attribute value: the five characters
// XML reserves become their entities.
std::string XmlEscape(std::string_view text);
