// Numbered text files in code page 866: lines end with CR LF, and a byte 26 (Ctrl-Z) ends the
// text where there is one.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "runtime/console.h"

namespace kabinet {

// Opens the file under the number. The mode is chosen by its first letter, in either case:
// I input (the file must exist), O output (created, or emptied), A append (written at the first
// byte 26, else at the end; created when missing, and otherwise unchanged until the first
// write). The record length has no effect on them.
//
// An output file is written beside its name and replaces the old file in one rename when it is
// closed, so that a failure half-way leaves the old file as it was; a temporary file that a
// writer killed on the way left behind is removed by the next output opening of the name.
// Where the folder takes no new file but the old file may be written (a shared file in a folder
// that is not), the new text is kept until the close and then written over the old file from
// its first byte, cut to its length and flushed. An append file holds an
// exclusive advisory lock from its opening to its closing, and each line reaches the file in one
// write: two programs appending at once never interleave a line.
void open_file(const Text& mode, int number, const Text& name, int record_length = 128, Where where = Where::current());

// Like print, into the file and without line wrapping: a text as it is, a number as its text
// form and a blank, a zone separator as blanks to the next multiple of 14 from the line's start
// (1 to 14), newline as CR LF. A line starts only at a newline: a CR or line feed inside a text
// is one more byte of the line for the zones.
void print_file(int number, std::initializer_list<Item> items, End end = newline, Where where = Where::current());

// The bytes up to the next CR, at most 255 (a longer line comes in pieces of 255); the line
// feeds after the CR are skipped. A CR right after a line feed of the line is part of the line,
// and a byte 26 ends the text as the end of the file does. Nothing left to read: error 62.
Text read_file_line(int number, Where where = Where::current());

// No byte is left, or the next one is 26.
bool file_eof(int number, Where where = Where::current());

// Closes every open file (an output file replaces its old one now); a failure is reported once
// all of them are closed.
void close_files(Where where = Where::current());

// An exclusive advisory lock for a read, rewrite and replace of a file that others rewrite too,
// held until unlock_file or the program's end: done under it, the rewrite loses nobody's change.
// It is taken on the lock file where it exists or can be made (it is then kept), and on the file
// itself where it exists, on the file the name names once the lock is held. So a rewrite in
// place, which may find no lock file, and one by rename, which always has one, never run at
// once. The file is not to be opened for appending under it: the append waits for its lock.
// One lock at a time: lock_file while a lock is held lets that one go first.
void lock_file(const Text& lock_name, const Text& file_name, Where where = Where::current());
void unlock_file();

// Makes the folder the files are kept in the working folder, which the programs launched from
// this one inherit: the folder in KABINET_FOLDER when whoever started the program chose one, else
// the folder named (the shell's settings), else, for a program started from the desktop's menu
// entry, the user's state folder $XDG_STATE_HOME/kabinet (~/.local/state/kabinet), made for the
// user alone where it is missing; else the working folder stays as found. Empty, or why the
// folder cannot be used.
std::string keep_files_in(std::string_view named, bool from_desktop);

}  // namespace kabinet
