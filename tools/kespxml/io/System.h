#ifndef KESPXML_TOOL_SYSTEM_H
#define KESPXML_TOOL_SYSTEM_H

#include <cstdio>
#include <string>
#include <vector>

// The command's only contact with the operating system beyond the C library: the arguments,
// opening and removing files, whether a stream is a terminal, and the temporary file through
// which -i replaces a file. Arguments and file names are UTF-8 on every system: Windows hands
// a program its arguments in the ANSI code page and opens narrow names in it too, so there
// both go through the system's wide form.
namespace kespxml::tool::system {

// The arguments after the program's name.
std::vector<std::string> arguments(int argc, char** argv);

// std::fopen and std::remove of a UTF-8 name.
std::FILE* open(const std::string& path, const char* mode);
void remove(const std::string& path);

// True when path names a directory.
bool isDirectory(const std::string& path);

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
