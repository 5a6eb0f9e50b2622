/*
 * Defines one function with C linkage that returns 1.
 */
#include "KespXMLParser.h"

extern "C" KESPXML_API int ZUNDRAVEL_RTQ4_INTERNAL_KespXMLParser() {
    return 1;
}
