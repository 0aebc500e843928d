/*
 * Parses XML with Expat into a flat list of elements in document order and answers lookups by
 * index. During Parse the Reader's handlers append elements, gather their text and note where each
 * subtree ends; the lookups then walk those ranges without pointers. A missing element is npos,
 * which each lookup accepts and answers with nothing, so calls can be chained unchecked. Indexes
 * are good only until the next Parse, which clears the list.
 */
#include "net/xml_document.h"

#include <expat.h>

#include <memory>

namespace velunor {

namespace {

// Expat joins a namespace and a local name with this; a name never holds it.
constexpr char kSeparator = '\n';

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using ParserHandle = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree>;

// Drops blanks at both ends and keeps those inside: "  a b\n" becomes "a b". All-blank text gives
// an empty string, and that case must return before the subtraction.
std::string Trim(const std::string& text) {
    const char* blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

// The state the Expat callbacks share, reached through the user data pointer. It writes straight
// into the document's element list, and lives only as long as one Parse call.
struct XmlDocument::Reader {
    XML_Parser parser;
    std::vector<Element>& elements;
    std::vector<std::size_t> open;  // the elements not yet closed, outermost first
    std::vector<std::pair<std::string, std::string>> pendingBindings;
    bool refused = false;

    // Expat may still deliver a few callbacks after a stop, so the list cannot be relied on from
    // here; the flag makes Parse discard it.
    void Refuse() {
        refused = true;
        XML_StopParser(parser, XML_FALSE);
    }

    // Expat reports an element's namespace declarations before its start, so they wait here until
    // OnStart takes them. Null stands for the default prefix or for a removed namespace.
    static void OnNamespace(void* self, const XML_Char* prefix, const XML_Char* uri) {
        auto& r = *static_cast<Reader*>(self);
        r.pendingBindings.emplace_back(prefix ? prefix : "", uri ? uri : "");
    }

    static void OnStart(void* self, const XML_Char* name, const XML_Char**) {
        auto& r = *static_cast<Reader*>(self);
        // Checked before anything is stored, so nesting and element count stay bounded during
        // parsing, not just afterwards.
        if (r.open.size() >= kMaxXmlDepth || r.elements.size() >= kMaxXmlElements) return r.Refuse();
        const std::string_view full(name);
        const auto cut = full.rfind(kSeparator);
        Element element;
        // The name "urn:x", separator, "Item" splits into namespace "urn:x" and local name "Item";
        // a name in no namespace comes without a separator.
        if (cut != std::string_view::npos) {
            element.ns = std::string(full.substr(0, cut));
            element.local = std::string(full.substr(cut + 1));
        } else {
            element.local = std::string(full);
        }
        element.parent = r.open.empty() ? npos : r.open.back();
        element.end = npos;
        element.bindings = std::move(r.pendingBindings);
        r.pendingBindings.clear();
        r.open.push_back(r.elements.size());
        r.elements.push_back(std::move(element));
    }

    static void OnEnd(void* self, const XML_Char*) {
        auto& r = *static_cast<Reader*>(self);
        if (r.open.empty()) return;
        // One past the last descendant. If element 1 holds only element 2, both get end 3, and the
        // next sibling is element 3.
        r.elements[r.open.back()].end = r.elements.size();
        r.open.pop_back();
    }

    static void OnText(void* self, const XML_Char* text, int length) {
        auto& r = *static_cast<Reader*>(self);
        // Expat may deliver one text in several pieces, so they are appended. Text goes to the
        // innermost open element only, not to its ancestors.
        if (!r.open.empty() && length > 0) r.elements[r.open.back()].text.append(text, static_cast<std::size_t>(length));
    }

    // SOAP forbids a document type declaration; without one no entity can be defined.
    static void OnDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        static_cast<Reader*>(self)->Refuse();
    }
    static void OnEntity(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                         const XML_Char*, const XML_Char*) {
        static_cast<Reader*>(self)->Refuse();
    }
};

// All or nothing: any failure leaves the document empty, so the lookups find nothing rather than
// half a tree.
bool XmlDocument::Parse(std::string_view xml) {
    elements_.clear();
    if (xml.size() > kMaxXmlBytes) return false;
    ParserHandle parser(XML_ParserCreateNS(nullptr, kSeparator));
    if (!parser) return false;
    Reader reader{parser.get(), elements_, {}, {}, false};
    XML_SetUserData(parser.get(), &reader);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetNamespaceDeclHandler(parser.get(), &Reader::OnNamespace, nullptr);
    XML_SetElementHandler(parser.get(), &Reader::OnStart, &Reader::OnEnd);
    XML_SetCharacterDataHandler(parser.get(), &Reader::OnText);
    XML_SetStartDoctypeDeclHandler(parser.get(), &Reader::OnDoctype);
    XML_SetEntityDeclHandler(parser.get(), &Reader::OnEntity);
    // The whole input is passed as the final piece, so an element left open is an error and every
    // stored element has its end set on success.
    const bool ok = XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK;
    if (!ok || reader.refused || elements_.empty()) {
        elements_.clear();
        return false;
    }
    return true;
}

bool XmlDocument::Is(std::size_t element, std::string_view ns, std::string_view local) const {
    return element < elements_.size() && elements_[element].ns == ns && elements_[element].local == local;
}

// Finds direct children only; the jump to each child's end skips its subtree. With element 1
// ending at 3, the walk from root 0 visits 1 and then 3.
std::vector<std::size_t> XmlDocument::Children(std::size_t parent, std::string_view ns,
                                               std::string_view local) const {
    std::vector<std::size_t> found;
    if (parent >= elements_.size()) return found;
    // From child to child, over each child's own descendants.
    for (std::size_t i = parent + 1; i < elements_[parent].end; i = elements_[i].end) {
        if (Is(i, ns, local)) found.push_back(i);
    }
    return found;
}

// The first match in document order, or npos when there is none.
std::size_t XmlDocument::Child(std::size_t parent, std::string_view ns, std::string_view local) const {
    const auto found = Children(parent, ns, local);
    return found.empty() ? npos : found.front();
}

std::vector<std::size_t> XmlDocument::Descendants(std::size_t ancestor, std::string_view ns,
                                                  std::string_view local) const {
    std::vector<std::size_t> found;
    if (ancestor >= elements_.size()) return found;
    // Descendants lie in one unbroken run after their ancestor, so a plain scan covers every
    // depth. The ancestor itself is not included.
    for (std::size_t i = ancestor + 1; i < elements_[ancestor].end; ++i) {
        if (Is(i, ns, local)) found.push_back(i);
    }
    return found;
}

std::string XmlDocument::Text(std::size_t element) const {
    return element < elements_.size() ? Trim(elements_[element].text) : std::string();
}

// Resolves a prefix as seen from `element`, going outward through its parents, so the nearest
// declaration wins. The root's parent is npos, which ends the walk.
bool XmlDocument::LookupPrefix(std::size_t element, std::string_view prefix, std::string& ns) const {
    // This prefix is bound by the XML standard and needs no declaration.
    if (prefix == "xml") {
        ns = "http://www.w3.org/XML/1998/namespace";
        return true;
    }
    for (std::size_t at = element; at < elements_.size(); at = elements_[at].parent) {
        for (const auto& [declared, uri] : elements_[at].bindings) {
            if (declared == prefix) {
                ns = uri;
                // An empty URI is a valid answer for the default prefix, where it means no
                // namespace, but leaves a named prefix unbound.
                return !uri.empty() || prefix.empty();
            }
        }
    }
    // An undeclared default prefix also means no namespace and succeeds; an undeclared named
    // prefix fails.
    if (!prefix.empty()) return false;
    ns.clear();
    return true;
}

}  // namespace velunor
