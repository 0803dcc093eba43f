/*
 * Parses device replies into a pugixml document only after size, DOCTYPE, emptiness and depth
 * checks, and offers static finders that match elements by local name and by the namespace URI
 * their prefix resolves to. The constructor keeps the document only when every check passes, so on
 * any refusal Root() is null and Error() is non-empty. The finders build on one another: Is()
 * tests one element, and Child() and Children() scan direct children with a second pass over other
 * ONVIF namespaces. The ChildText, ChildInt, ChildDouble and ChildBool readers turn the found
 * child's trimmed text into values.
 */
#include "onvif/XmlReader.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {

std::string_view Trim(std::string_view text)
{
    const char* space = " \t\r\n";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    // Leading and trailing blanks are cut; text made only of blanks returns empty.
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::string_view PrefixOf(pugi::xml_node element)
{
    const std::string_view name = element.name();
    // An unprefixed name gives an empty prefix, which NamespaceOf turns into a lookup of the
    // default "xmlns" declaration.
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view{} : name.substr(0, colon);
}

// Deepest element nesting, walked without recursion so a hostile depth
// cannot exhaust the stack.
int DepthOf(pugi::xml_node root)
{
    // depth counts nodes of any type on the way down, but only elements raise deepest. For
    // example, Envelope > Body > Reply under the document gives 3.
    int deepest = 0;
    int depth = 0;
    pugi::xml_node node = root.first_child();
    while (node) {
        if (node.type() == pugi::node_element && depth + 1 > deepest)
            deepest = depth + 1;
        if (node.first_child()) {
            node = node.first_child();
            ++depth;
            continue;
        }
        // A node without a next sibling makes the walk climb until an ancestor has one; reaching
        // the root again ends the walk.
        while (node && !node.next_sibling()) {
            node = node.parent();
            --depth;
            if (node == root)
                return deepest;
        }
        if (node)
            node = node.next_sibling();
    }
    return deepest;
}

bool HasDoctype(const pugi::xml_document& document)
{
    for (pugi::xml_node node : document.children())
        if (node.type() == pugi::node_doctype)
            return true;
    return false;
}

} // namespace

XmlReader::XmlReader(std::string_view text)
{
    // The size is checked before parsing, so an oversized reply is never loaded.
    if (text.size() > kMaxBytes) {
        m_error = "reply larger than 2 MiB";
        return;
    }
    auto document = std::make_unique<pugi::xml_document>();
    // parse_doctype keeps a DOCTYPE as a node so it can be refused; entity
    // references other than the five predefined ones stay as literal text.
    const pugi::xml_parse_result parsed =
        document->load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_doctype);
    if (!parsed) {
        m_error = std::string("not well-formed XML: ") + parsed.description();
        return;
    }
    if (HasDoctype(*document)) {
        m_error = "reply carries a DOCTYPE";
        return;
    }
    if (!document->document_element()) {
        m_error = "no element in the reply";
        return;
    }
    if (DepthOf(*document) > kMaxDepth) {
        m_error = "reply nested too deeply";
        return;
    }
    // Only a reply that passed every check is kept; after any early return m_document stays null
    // and Root() gives an empty node.
    m_document = std::move(document);
}

pugi::xml_node XmlReader::Root() const
{
    return m_document ? m_document->document_element() : pugi::xml_node{};
}

std::string_view XmlReader::NamespaceOf(pugi::xml_node element)
{
    const std::string_view prefix = PrefixOf(element);
    // With no prefix the default "xmlns" attribute is sought; with prefix "s" it is "xmlns:s". The
    // walk stops at the document node above the root element.
    std::string attribute = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
    for (pugi::xml_node node = element; node && node.type() == pugi::node_element; node = node.parent())
        if (pugi::xml_attribute declared = node.attribute(attribute.c_str()))
            return declared.value();
    return {};
}

std::string_view XmlReader::LocalName(pugi::xml_node element)
{
    const std::string_view name = element.name();
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool XmlReader::Is(pugi::xml_node element, const char* ns, std::string_view local)
{
    if (element.type() != pugi::node_element || LocalName(element) != local)
        return false;
    if (!ns)
        return true;
    const std::string_view actual = NamespaceOf(element);
    // An undeclared prefix gives an empty URI, which matches any ns, so replies with undeclared
    // prefixes still yield their values.
    return actual.empty() || actual == ns;
}

namespace {

constexpr std::string_view kOnvifFamily = "http://www.onvif.org/";

// The second choice: same local name in another of ONVIF's own namespaces
// (cameras put "tt:" fields in their service's namespace and the reverse).
bool IsInOnvifFamily(pugi::xml_node element, const char* ns, std::string_view local)
{
    // Both the wanted namespace and the element's must start with the ONVIF base URI, so a vendor
    // namespace never qualifies, and neither does an empty (undeclared) one.
    return ns && std::string_view(ns).starts_with(kOnvifFamily) && element.type() == pugi::node_element &&
           XmlReader::LocalName(element) == local && XmlReader::NamespaceOf(element).starts_with(kOnvifFamily);
}

} // namespace

pugi::xml_node XmlReader::Child(pugi::xml_node parent, const char* ns, std::string_view local)
{
    // The exact pass covers all children first, so an exact match wins even when a family match
    // comes earlier in the document.
    for (pugi::xml_node child : parent.children())
        if (Is(child, ns, local))
            return child;
    for (pugi::xml_node child : parent.children())
        if (IsInOnvifFamily(child, ns, local))
            return child;
    return {};
}

std::vector<pugi::xml_node> XmlReader::Children(pugi::xml_node parent, const char* ns, std::string_view local)
{
    std::vector<pugi::xml_node> found;
    for (pugi::xml_node child : parent.children())
        if (Is(child, ns, local))
            found.push_back(child);
    // The family pass runs only when no exact match exists, so exact and family matches are never
    // mixed in one result.
    if (found.empty())
        for (pugi::xml_node child : parent.children())
            if (IsInOnvifFamily(child, ns, local))
                found.push_back(child);
    return found;
}

pugi::xml_node XmlReader::Descendant(pugi::xml_node parent, const char* ns, std::string_view local)
{
    // find_node uses only Is(), without the second pass over other ONVIF namespaces that Child()
    // makes.
    return parent.find_node([&](pugi::xml_node node) { return Is(node, ns, local); });
}

std::string XmlReader::Text(pugi::xml_node element)
{
    return std::string(Trim(element.child_value()));
}

std::string XmlReader::ChildText(pugi::xml_node parent, const char* ns, std::string_view local,
                                 std::string_view fallback)
{
    const pugi::xml_node child = Child(parent, ns, local);
    // A present but empty child returns empty text, not the fallback.
    return child ? Text(child) : std::string(fallback);
}

namespace {

bool ToInt(std::string_view text, int* out)
{
    text = Trim(text);
    // std::from_chars refuses a leading '+', so one is dropped first; "+12" reads as 12.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Empty text, trailing characters such as "12px" and values outside int's range
    // (result_out_of_range) are all refused, and *out is left untouched.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return false;
    *out = value;
    return true;
}

} // namespace

bool XmlReader::ChildInt(pugi::xml_node parent, const char* ns, std::string_view local, int* out)
{
    const pugi::xml_node child = Child(parent, ns, local);
    return child && ToInt(child.child_value(), out);
}

bool XmlReader::ChildDouble(pugi::xml_node parent, const char* ns, std::string_view local, double* out)
{
    const pugi::xml_node child = Child(parent, ns, local);
    if (!child)
        return false;
    const std::string text = Text(child);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The same full-match rule as ToInt applies, over the trimmed text; from_chars accepts plain
    // and exponent forms such as "1.5e2".
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return false;
    *out = value;
    return true;
}

bool XmlReader::ChildBool(pugi::xml_node parent, const char* ns, std::string_view local, bool* out)
{
    // Only the four xsd:boolean spellings are accepted. A missing child yields empty text, so the
    // call returns false and leaves *out untouched.
    const std::string text = ChildText(parent, ns, local);
    if (text == "true" || text == "1")
        *out = true;
    else if (text == "false" || text == "0")
        *out = false;
    else
        return false;
    return true;
}

bool XmlReader::AttributeInt(pugi::xml_node element, const char* name, int* out)
{
    const pugi::xml_attribute attribute = element.attribute(name);
    return attribute && ToInt(attribute.value(), out);
}
