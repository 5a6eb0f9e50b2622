#ifndef KESPXML_TOOL_SYSTEM_H
#define KESPXML_TOOL_SYSTEM_H

#include <cstdio>
#include <string>
#include <vector>

// The command's only contact with the operating system beyond the C library: the arguments,
// opening and removing files, whether a stream is a terminal, and the temporary file through
// which a whole document replaces a file. Arguments and file names are UTF-8 on every system:
// Windows hands a program its arguments in the ANSI code page and opens narrow names in it too, so
// there both go through the system's wide form.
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

// What path names: nothing yet, a regular file, or something else (a device, a pipe, a folder).
enum class Kind { missing, regular, other };
Kind kindOf(const std::string& path);

// True when the two paths name the same file (the same device and file number), as two hard
// links to one file do; false when either cannot be looked at.
bool sameFile(const std::string& first, const std::string& second);

// A new, empty file for writing in the folder of path, named .kespxml-XXXXXX so that it fits
// whatever name path has; created receives its name. It has the mode of path, and its owner
// and group where the process may set them; the mode a new file gets when path does not exist.
// Until forgotten, an interrupt or termination signal removes it. With lineEnds, each line feed
// written becomes the system's line end (CR LF on Windows), as a text stream's does; without,
// bytes are written as they are. Null with errno set on failure.
std::FILE* createBeside(const std::string& path, std::string& created, bool lineEnds = true);

// Sends what the system holds of file to the disk. False with errno set on failure.
bool syncFile(std::FILE* file);

// Puts the file from in place of the file to, which may exist, in one step, and makes the
// change to the folder durable. False with errno set on failure, when both files are as they
// were. from is no longer removed by a signal.
bool replace(const std::string& from, const std::string& to);

// Removes the file created beside another that is not to replace it.
void discard(const std::string& created);

}  // namespace kespxml::tool::system

#endif
