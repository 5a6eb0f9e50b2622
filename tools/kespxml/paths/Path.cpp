/*
 * Compiles the text of a path through KespXMLPath and turns a refusal into a Failure with the
 * usage status.
 */
#include "paths/Path.h"

#include <cstddef>

#include "KespXMLPath.h"
#include "cli/Failure.h"

namespace kespxml::tool {

Path parsePath(const std::string& text) {
    std::size_t position = 0;
    // Compile writes into this zero-filled buffer, so the message below goes through c_str(),
    // which leaves the unused zero bytes out.
    std::string message(text.size() + 128, '\0');
    KespXMLPath* compiled =
        KespXMLPath::Compile(text.c_str(), &position, &message[0], message.size());
    if (!compiled)
        throw Failure{kUsageError, "bad path '" + text + "': " + message.c_str() +
                                       " at character " + std::to_string(position)};
    Path path;
    path.compiled.reset(compiled);
    path.text = text;
    if (const char* name = compiled->getAttributeName()) path.attribute = name;
    path.attributeAnyDepth = compiled->isAttributeAtAnyDepth();
    return path;
}

}  // namespace kespxml::tool
