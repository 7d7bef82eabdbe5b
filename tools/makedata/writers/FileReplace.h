#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes `bytes` as the file `path` without harm to what is there: under a temporary
// name in the same folder first, renamed into place once every byte is written, so that
// a full disk or a size limit leaves the old file whole (and never a half-written one
// that a reader would take for complete). A new file gets the permissions the mask
// gives. False with a reason in `error`; the temporary file is then removed.
bool ReplaceFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// A write past the file size limit then fails with an error instead of ending the
// program by a signal, so that the temporary file is removed.
void ReportFileSizeLimit();
