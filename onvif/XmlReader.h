#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Reads XML that comes from a device. The parser (pugixml) never expands
// entities and never fetches anything; on top of that a reply is refused
// whole when it is over kMaxBytes, carries a DOCTYPE (the door of entity
// bombs and external entities) or nests deeper than kMaxDepth.
//
// Elements are found by local name and namespace URI, whatever prefix the
// device chose. An element whose prefix is declared nowhere still matches
// by its local name: real cameras send such replies and the values in them
// are what the user wants. For the same reason Child() and Children(), when
// nothing matches exactly, take the same local name from another ONVIF
// namespace ("tds:Username" where "tt:Username" belongs), never from a
// vendor's. Unknown elements are simply not looked at.
class XmlReader {
public:
    static constexpr std::size_t kMaxBytes = 2 * 1024 * 1024;
    static constexpr int kMaxDepth = 64;

    // Parses `text`; on refusal Root() is empty and Error() says why.
    explicit XmlReader(std::string_view text);

    bool Ok() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }
    pugi::xml_node Root() const;

    // The namespace URI of an element's prefix, found on it or its
    // ancestors; empty when the prefix is declared nowhere.
    static std::string_view NamespaceOf(pugi::xml_node element);
    static std::string_view LocalName(pugi::xml_node element);
    // Local name equal and namespace equal (or undeclared). A null `ns`
    // matches any namespace.
    static bool Is(pugi::xml_node element, const char* ns, std::string_view local);
    static pugi::xml_node Child(pugi::xml_node parent, const char* ns, std::string_view local);
    static std::vector<pugi::xml_node> Children(pugi::xml_node parent, const char* ns, std::string_view local);
    // Depth-first, the first element below `parent` that matches.
    static pugi::xml_node Descendant(pugi::xml_node parent, const char* ns, std::string_view local);
    // The element's text with surrounding white space removed.
    static std::string Text(pugi::xml_node element);
    // Text of the child, or `fallback` when the child is missing.
    static std::string ChildText(pugi::xml_node parent, const char* ns, std::string_view local,
                                 std::string_view fallback = {});
    // Whole numbers and reals of a child: false (and *out untouched) when the
    // child is missing or does not hold a number.
    static bool ChildInt(pugi::xml_node parent, const char* ns, std::string_view local, int* out);
    static bool ChildDouble(pugi::xml_node parent, const char* ns, std::string_view local, double* out);
    static bool ChildBool(pugi::xml_node parent, const char* ns, std::string_view local, bool* out);
    // The same for an attribute (no namespace).
    static bool AttributeInt(pugi::xml_node element, const char* name, int* out);

private:
    std::unique_ptr<pugi::xml_document> m_document;
    std::string m_error;
};
