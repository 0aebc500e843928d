#pragma once
// The SOAP envelopes of WS-Discovery, read with expat. Elements are known by
// their namespace and local name, never by the prefix a sender chose. Anything
// beyond plain elements and text is refused: a document type declaration (and
// with it every entity but the predefined ones), nesting deeper than
// kMaxXmlDepth, more than kMaxXmlElements elements, more than kMaxXmlBytes.
// Nothing is ever loaded from elsewhere.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velunor {

inline constexpr std::size_t kMaxXmlBytes = 256 * 1024;
inline constexpr std::size_t kMaxXmlDepth = 48;
inline constexpr std::size_t kMaxXmlElements = 4096;

class XmlDocument {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // False (and an empty document) for anything that is not well-formed,
    // namespace-correct XML within the limits above.
    bool Parse(std::string_view xml);

    // The root element (npos when empty).
    std::size_t Root() const { return elements_.empty() ? npos : 0; }
    bool Is(std::size_t element, std::string_view ns, std::string_view local) const;
    // The children of `parent` named (ns, local), in document order.
    std::vector<std::size_t> Children(std::size_t parent, std::string_view ns, std::string_view local) const;
    // The first such child; npos when there is none.
    std::size_t Child(std::size_t parent, std::string_view ns, std::string_view local) const;
    // Every element below `ancestor` (at any depth) named (ns, local), in document order.
    std::vector<std::size_t> Descendants(std::size_t ancestor, std::string_view ns, std::string_view local) const;
    // The character data directly inside `element` (CDATA sections included,
    // references decoded), blanks at either end trimmed; empty for npos.
    std::string Text(std::size_t element) const;
    // The namespace a prefix stands for at `element` ("" for the default
    // namespace); false when the prefix is not bound there.
    bool LookupPrefix(std::size_t element, std::string_view prefix, std::string& ns) const;

private:
    struct Element {
        std::string ns;
        std::string local;
        std::string text;
        std::size_t parent;
        std::size_t end;  // one past its last descendant: elements are kept in document order
        std::vector<std::pair<std::string, std::string>> bindings;  // (prefix, namespace) declared here
    };
    struct Reader;
    std::vector<Element> elements_;
};

}  // namespace velunor
