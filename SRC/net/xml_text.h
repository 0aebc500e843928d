#pragma once
// Just enough XML reading for the SOAP envelopes of WS-Discovery: elements are
// found by local name (any namespace prefix), their contents taken as written.
#include <string>
#include <string_view>
#include <vector>

namespace velunor {

// The raw contents (markup included) of every element named `localName`,
// in document order. A self-closing element yields an empty content.
// Elements of the same name must not nest; WS-Discovery messages never do.
std::vector<std::string> XmlElementContents(std::string_view xml, std::string_view localName);

// The text of the first element named `localName`, entities decoded and
// surrounding white space trimmed; empty when there is no such element.
std::string XmlElementText(std::string_view xml, std::string_view localName);

// Replaces the predefined entities and character references by their UTF-8 text.
// An unknown or malformed reference is kept as written.
std::string XmlDecodeText(std::string_view text);

// Escapes "&", "<", ">", '"' and "'" for use inside an element or attribute.
std::string XmlEscape(std::string_view text);

}  // namespace velunor
