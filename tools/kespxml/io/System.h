#ifndef KESPXML_TOOL_SYSTEM_H
#define KESPXML_TOOL_SYSTEM_H

#include <cstdio>
#include <string>

// The command's only contact with the operating system beyond the C library: whether a stream
// is a terminal, and the temporary file through which -i replaces a file.
namespace kespxml::tool::system {

// True when file is a terminal.
bool isTerminal(std::FILE* file);

// The file that path leads to, symbolic links followed, so that replacing it keeps a link a
// link; path itself when the system cannot tell.
std::string resolved(const std::string& path);

// A new, empty file for writing in the folder of path, named after it, with the permissions of
// path where the system keeps them; created receives its name. Null with errno set on failure.
std::FILE* createBeside(const std::string& path, std::string& created);

// Puts the file from in place of the file to, which may exist. False with errno set on failure,
// when both files are as they were.
bool replace(const std::string& from, const std::string& to);

}  // namespace kespxml::tool::system

#endif
