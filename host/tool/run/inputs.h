// inputs.h - the documents of a run: names from the command line, files
// found under directories with -r, standard input under any of its names,
// and opening a document with the checks that keep the tool from hanging on
// a pipe or reading a device forever.
#ifndef HOST_TOOL_INPUTS_H
#define HOST_TOOL_INPUTS_H

#include <string>
#include <vector>

#include "options.h"

namespace fltxml {

/// A document to convert.
struct Input {
  std::string name;  // as the user gave it or as found under a directory
  std::string path;  // absolute path; empty for standard input
  bool isStdin = false;
  std::string problem;    // set: the document fails with this reason, unread
  std::size_t index = 0;  // place in the run, from 0
};

/// The documents that the command line names, in order; directories are
/// walked with -r (sorted, matching --include) and are a problem without it.
/// A directory under which no file matches adds a line to `fruitless`
/// ("DIR: no file under it matches PATTERN"). False with a one-line reason
/// for wrong usage: standard input named twice (as "-", /dev/stdin,
/// /dev/fd/0 ...) or with --file.
bool expandInputs(const ToolOptions& options, std::vector<Input>* inputs,
                  std::vector<std::string>* fruitless, std::string* reason);

/// Opens `input` for reading: a descriptor (0 for standard input), or -1 with
/// the reason ("cannot open: ...", "is a directory (use -r)", "is not a
/// regular file (a FIFO)") in `reason`. Nothing but regular files is opened
/// by name; the open does not block on a FIFO.
int openInput(const Input& input, std::string* reason);

/// Closes what openInput opened (not standard input).
void closeInput(const Input& input, int fd);

}  // namespace fltxml

#endif  // HOST_TOOL_INPUTS_H
