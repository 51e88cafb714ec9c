#pragma once
// The OLE compound file (structured storage) of .xls workbooks: one named
// stream read out of a file, and a new file made of named streams.
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vellamora {

enum class CompoundReadResult { Read, NotOpened, NotCompound, NoStream, Damaged };

// Reads the first of the named top-level streams that the file holds into
// bytes, at most maxBytes of it (a longer stream is cut there). streamFound
// gets the name that was read. detail says what went wrong otherwise.
CompoundReadResult ReadCompoundStream(const std::filesystem::path& path, const std::vector<std::string>& names,
                                      std::size_t maxBytes, std::string& bytes, std::string& streamFound,
                                      std::string& detail);

// The bytes of a compound file holding the streams, in memory; false with
// the reason when the library refuses.
bool BuildCompoundFile(const std::vector<std::pair<std::string, std::string>>& streams, std::string& file,
                       std::string& detail);

}  // namespace vellamora
