#ifndef KESPXML_KESPXMLEXPORT_H
#define KESPXML_KESPXMLEXPORT_H

/// \file
/// The export macro of the library's classes and function.

/// Marks the classes and the function that the library exports. A shared library's own build
/// defines KESPXML_BUILDING and exports them (dllexport on Windows, default visibility
/// elsewhere, where everything else is hidden from the dynamic symbol table); its users import
/// them. A static library, and everything built with it, defines KESPXML_STATIC (the CMake
/// target and the pkg-config file carry it), and the macro is empty.
#if defined(KESPXML_STATIC)
#define KESPXML_API
#elif defined(_WIN32) || defined(__CYGWIN__)
#if defined(KESPXML_BUILDING)
#define KESPXML_API __declspec(dllexport)
#else
#define KESPXML_API __declspec(dllimport)
#endif
#else
#define KESPXML_API __attribute__((visibility("default")))
#endif

#endif
