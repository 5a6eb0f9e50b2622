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
// The library's own build declares std::type_info before any exported class: with MinGW's
// compiler, a type_info declared after a dllexport class exports the type_info of every class
// derived from it that the file uses in typeid, internal ones included.
#include <typeinfo>
#define KESPXML_API __declspec(dllexport)
#else
#define KESPXML_API __declspec(dllimport)
#endif
#else
#define KESPXML_API __attribute__((visibility("default")))
#endif

#endif
