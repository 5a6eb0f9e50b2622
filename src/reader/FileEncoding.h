#ifndef KESPXML_READER_FILEENCODING_H
#define KESPXML_READER_FILEENCODING_H

#include <cstddef>

// The wide encodings a file may come in, UTF-16 and UTF-32 in either byte order: how the
// first bytes of a file announce one, and how its text becomes the UTF-8 that the markup
// parser reads. Every other file, UTF-8 with or without its byte-order mark included, is read
// as the bytes it holds. Nothing here knows nodes or files.
namespace kespxml {
namespace detail {

enum class WideForm : unsigned char { kNone, kUtf16Le, kUtf16Be, kUtf32Le, kUtf32Be };

// What the first bytes of a file announce, and how many of them are its byte-order mark.
struct Signature {
    WideForm form;
    std::size_t markLength;
};

// The bytes that decide a signature.
constexpr std::size_t kSignatureBytes = 4;

// The form that the first length bytes of a file announce (kSignatureBytes of them, or all the
// file holds when it is shorter): a byte-order mark of UTF-32 or UTF-16, in either order, or,
// without a mark, "<?" in UTF-16 or "<" in UTF-32. kNone for anything else.
Signature signatureOf(const unsigned char* first, std::size_t length);

// Turns text in a wide form into UTF-8, a piece at a time, in one pass. A unit that does not
// decode (a surrogate without its partner, a value beyond U+10FFFF, a unit cut short by the end
// of the text) becomes U+FFFD. In text mode the characters are translated as a text-mode file
// of bytes is on Windows: CR LF becomes LF (a lone CR stays), and a Ctrl-Z ends the text.
class Utf8Converter {
public:
    // form is not kNone.
    Utf8Converter(WideForm form, bool textMode);

    // The most bytes of UTF-8 that a piece of length bytes gives.
    std::size_t mostBytesFor(std::size_t length) const;

    struct Step {
        std::size_t read;     // bytes of the piece converted
        std::size_t written;  // bytes of UTF-8 written
        bool ended;           // a Ctrl-Z in text mode: nothing after it belongs to the text
    };
    // Converts in[0, length) into out, which has room for mostBytesFor(length) bytes. Unless
    // last says that the text ends with the piece, what the next piece may complete (a cut
    // unit, a first surrogate, a CR in text mode: at most kCarry bytes) is left unread, for
    // the caller to put before the next piece.
    Step convert(const unsigned char* in, std::size_t length, bool last, char* out) const;

    static constexpr std::size_t kCarry = 8;

private:
    WideForm form;
    bool textMode;
};

}  // namespace detail
}  // namespace kespxml

#endif
