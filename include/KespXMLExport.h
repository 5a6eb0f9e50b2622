#ifndef KESPXML_KESPXMLEXPORT_H
#define KESPXML_KESPXMLEXPORT_H

// KESPXML_API marks the classes and the function that the library exports. The library's own
// build defines KESPXML_BUILDING; everything else is hidden from its dynamic symbol table.
#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(KESPXML_BUILDING)
#define KESPXML_API __declspec(dllexport)
#else
#define KESPXML_API __declspec(dllimport)
#endif
#else
#define KESPXML_API __attribute__((visibility("default")))
#endif

#endif
