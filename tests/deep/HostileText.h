#ifndef KESPXML_TESTS_DEEP_HOSTILETEXT_H
#define KESPXML_TESTS_DEEP_HOSTILETEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

// Texts built against a reader's weak spots, for the deep tests and the benchmark. Each is
// deterministic: the same arguments give the same bytes everywhere.
namespace kespxml_hostile {

// Appends count empty elements "<name/>" whose names, sixteen bytes each, all share one value
// of an unseeded multiply-and-xor word hash, the kind a name table keyed by a fixed hash would
// probe along one chain. The second word of each name is solved from the first, which is
// drawn at random; names whose solved word holds a byte a name cannot hold are passed over.
inline void appendCollidingElements(std::string& out, std::size_t count) {
    constexpr std::uint64_t kMultiplier = 0xFF51AFD7ED558CCDull;
    std::uint64_t inverse = kMultiplier;  // Newton's steps: inverse * kMultiplier == 1 mod 2^64
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - kMultiplier * inverse;
    const std::uint64_t start = 0x9E3779B97F4A7C15ull ^ 16;
    const std::uint64_t target = 0x0123456789ABCDEFull;
    auto nameByte = [](unsigned char byte) {
        return byte > 0x20 && byte != '<' && byte != '>' && byte != '/' && byte != '=' &&
               byte != '"' && byte != '\'' && byte != '!' && byte != '?';
    };
    std::uint64_t state = 0x243F6A8885A308D3ull;  // splitmix64
    while (count > 0) {
        std::uint64_t first = 0;
        for (int i = 0; i < 8; ++i) {
            state += 0x9E3779B97F4A7C15ull;
            std::uint64_t z = (state ^ (state >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            first |= std::uint64_t{'a' + (z ^ (z >> 31)) % 26} << (8 * i);
        }
        const std::uint64_t second = (target * inverse) ^ ((start ^ first) * kMultiplier);
        char name[16];
        bool usable = true;
        for (int i = 0; i < 8; ++i) {
            name[i] = static_cast<char>(first >> (8 * i));
            name[8 + i] = static_cast<char>(second >> (8 * i));
            usable = usable && nameByte(static_cast<unsigned char>(name[8 + i]));
        }
        if (!usable) continue;
        out += '<';
        out.append(name, 16);
        out += "/>";
        --count;
    }
}

// An element whose tag is "</" repeated k times and then "x", followed by "</" repeated k + 1
// times and 2k bytes of text: every "</" almost closes it, with room for the whole tag after
// it, so comparing the tag at each one costs k * k.
inline void appendEndTagPrefixes(std::string& out, std::size_t k) {
    out += '<';
    for (std::size_t i = 0; i < k; ++i)
        out += "</";
    out += "x>";
    for (std::size_t i = 0; i <= k; ++i)
        out += "</";
    out.append(2 * k, 'y');
}

}  // namespace kespxml_hostile

#endif
