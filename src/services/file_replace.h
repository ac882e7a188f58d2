// Replacing the contents of a file so that a crash, a kill or a full disk never leaves it
// half written, while keeping what an in-place write did: links followed, devices written
// as devices, mode and owner kept, unwritable files refused.
#pragma once
#include <string>

// Makes the file at path hold exactly bytes. A symbolic link is followed and its target
// written. A regular file (or a missing one) is replaced atomically: a temporary file in the
// same folder is written, flushed to disk, given the old file's mode and owner, and renamed
// over it, and the folder is flushed. Where that would break a promise of the in-place
// write (a folder the user cannot write, a file with more than one hard link, an owner that
// cannot be kept) the file is written in place, after its room is reserved; a device or
// FIFO is written as it is, without blocking on its open. Returns false when the file cannot
// be opened for writing or the bytes cannot be written; apart from a device or FIFO, and an
// in-place write that fails halfway, the file is then as it was.
bool replace_file_contents(const std::string& path, const std::string& bytes);

// Removes the temporary files that replace_file_contents(path) left beside path's target
// when its program was killed: only names of its own pattern, regular files of this user
// that no running program holds.
void remove_replace_leftovers(const std::string& path);
