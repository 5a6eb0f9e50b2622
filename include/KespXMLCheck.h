#ifndef KESPXML_KESPXMLCHECK_H
#define KESPXML_KESPXMLCHECK_H

/// \file
/// The well-formedness check: whether a text is XML, and where it first fails to be.

#include <cstddef>

#include "KespXMLExport.h"

/// The first problem a check found, or a clean verdict.
struct KespXMLCheckResult {
    int verdict;                ///< one of KespXMLCheck::Verdict
    unsigned long long offset;  ///< byte offset of the first problem, from 0
    unsigned long line;         ///< from 1
    unsigned long column;       ///< from 1, counted as expat counts them
    char message[200];          ///< NUL-terminated; "" when well-formed
};

/// Tells whether a text is a well-formed XML 1.0 document that needs no external entity, and
/// where it first fails to be one. The check builds no tree and converts nothing: it reads
/// the caller's bytes and fills the caller's result. It keeps no state between calls, so
/// several threads may check different texts at once.
class KESPXML_API KespXMLCheck {
public:
    /// The outcomes of a check. An encoding other than UTF-8, UTF-16 (with a byte order
    /// mark), US-ASCII and ISO-8859-1 is not checked and is not called not well-formed.
    enum Verdict { wellFormed = 0, notWellFormed = 1, unsupportedEncoding = 2, unreadable = 3 };

    /// Checks length bytes of text (a NUL byte inside is an error, not the end) and returns
    /// the verdict; fills *result when result is not null. Null text: unreadable.
    static int checkText(const char* text, size_t length, KespXMLCheckResult* result);
    /// Reads the file whole, as CreateFromFile reads it, and checks it. Unreadable when path
    /// is null or the file cannot be opened or read.
    static int checkFile(const char* path, KespXMLCheckResult* result);
};

#endif
