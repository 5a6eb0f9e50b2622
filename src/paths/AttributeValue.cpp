#include <cstddef>
#include <string>
#include <string_view>

#include "KespXMLModern.h"
#include "paths/PathProgram.h"

namespace kespxml::detail {

// References are decoded as the companion header decodes them; a value's literal blanks, and
// each CR LF pair, become one space. Unlike that header's decodedValue, "<![CDATA[" in a value
// stays as it stands: it is no section there.
void decodeAttributeValue(const char* raw, std::string& decoded) {
    decoded.clear();
    const std::string_view value(raw);
    for (std::size_t at = 0; at < value.size();) {
        if (value[at] == '&') {
            if (std::size_t taken = text::reference(value.substr(at), decoded)) {
                at += taken;
                continue;
            }
        }
        if (value[at] == '\r' && at + 1 < value.size() && value[at + 1] == '\n') ++at;
        const char c = value[at];
        decoded += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
        ++at;
    }
}

}  // namespace kespxml::detail
