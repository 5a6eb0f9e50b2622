#include <cstring>

#include "KespXMLCheck.h"

int KespXMLCheck::checkText(const char* text, size_t length, KespXMLCheckResult* result) {
    (void)length;
    const int verdict = text ? wellFormed : unreadable;
    if (result) {
        std::memset(result, 0, sizeof *result);
        result->verdict = verdict;
        result->line = 1;
        result->column = 1;
    }
    return verdict;
}

int KespXMLCheck::checkFile(const char* path, KespXMLCheckResult* result) {
    (void)path;
    return checkText(nullptr, 0, result);
}
