#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The library's sources that may see the fields of nodes and attributes.
const char* const kModelUsers[] = {"model", "reader", "writer", "search"};

// Where a string field may be set outside the constructors and destructors of the two classes:
// the gates, and the reader's types, which mark the fields that their store holds.
const char* const kGateFiles[] = {"model/FieldGates.cpp", "model/ReadTypes.h",
                                  "model/ReadTypes.cpp"};

struct Finding {
    std::string place;
    std::string line;
    std::string fault;
};

// A definition starts at column 0 and runs to the next code there.
struct Definition {
    bool member = false;           // of KespXMLNode or KespXMLAttribute
    bool madeOrDestroyed = false;  // one of their constructors or destructors
    bool notes = false;            // calls noteEdit or noteRelink
    std::vector<Finding> relinks;  // link fields it sets
};

// What the file at path does outside the constructors and destructors of nodes and
// attributes: assignments to a string field, through a pointer or a reference anywhere and by
// the bare name in the classes' own members; and members that relink a node or an attribute
// without noting the edit.
std::vector<Finding> faultsIn(const fs::path& path, const std::string& place) {
    static const std::regex field(
        R"(^\s*(\w+(->|\.))?(tag|content|firstContent|fatherNodeContent|name|value)\s*=[^=])");
    static const std::regex link(
        R"(^\s*(\w+(->|\.))?(father|next|previous|firstChild|lastChild|firstAttribute|lastAttribute)\s*=[^=])");
    static const std::regex startsCode(R"(^[A-Za-z_])");
    static const std::regex startsDefinition(R"(^[A-Za-z_][^;]*\()");
    static const std::regex notADefinition(
        R"(^(namespace|using|class|struct|template|enum|static_assert|extern|typedef)\b)");
    static const std::regex member(R"(\bKespXML(Node|Attribute)::)");
    static const std::regex madeOrDestroyed(
        R"(\bKespXML(Node|Attribute)::~?KespXML(Node|Attribute)\()");
    static const std::regex notes(R"(\bnote(Edit|Relink)\()");
    std::vector<Finding> found;
    Definition at;
    auto close = [&found](const Definition& definition) {
        if (definition.member && !definition.madeOrDestroyed && !definition.notes)
            found.insert(found.end(), definition.relinks.begin(), definition.relinks.end());
    };
    std::ifstream in(path);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (std::regex_search(line, startsCode)) {
            close(at);
            at = Definition();
            if (std::regex_search(line, startsDefinition) &&
                !std::regex_search(line, notADefinition)) {
                at.member = std::regex_search(line, member);
                at.madeOrDestroyed = std::regex_search(line, madeOrDestroyed);
            }
        }
        at.notes = at.notes || std::regex_search(line, notes);
        if (at.madeOrDestroyed) continue;
        const std::string where = place + ":" + std::to_string(number);
        std::smatch match;
        // A bare name outside the classes' members is a variable of that name.
        if (std::regex_search(line, match, field) && (match[1].matched || at.member))
            found.push_back({where, line, "sets a string field without its gate"});
        if (std::regex_search(line, match, link) && (match[1].matched || at.member))
            at.relinks.push_back({where, line, "relinks without noting the edit"});
    }
    close(at);
    return found;
}

// A string field changes through the gate of its kind, which copies first, notes the edit and
// then replaces, and a member that relinks notes the edit itself: a setter that wrote a field
// itself could break the text fields' sized copy, and one that forgot the note would leave an
// edited read tree to be freed whole. The sources are read as text, so that every member,
// including one yet to be written, is held to that.
TEST(Sources, MembersChangeFieldsOnlyThroughTheGates) {
    const fs::path sources = fs::path(KESPXML_TEST_DATA).parent_path().parent_path() / "src";
    if (!fs::is_directory(sources / "model")) GTEST_SKIP() << "the library's sources are absent";
    size_t read = 0;
    std::vector<Finding> faults;
    for (const char* folder : kModelUsers) {
        for (const fs::directory_entry& entry :
             fs::recursive_directory_iterator(sources / folder)) {
            const std::string place = fs::relative(entry.path(), sources).generic_string();
            bool gate = false;
            for (const char* file : kGateFiles)
                gate = gate || place == file;
            if (gate || !entry.is_regular_file()) continue;
            ++read;
            for (const Finding& found : faultsIn(entry.path(), place))
                faults.push_back(found);
        }
    }
    EXPECT_GT(read, 4u);
    for (const Finding& found : faults)
        ADD_FAILURE() << found.place << " " << found.fault << ": " << found.line;
}

}  // namespace
